object PickerProbeForm: TPickerProbeForm
  Left = 10
  Top = 10
  Caption = 'picker probe'
  ClientHeight = 120
  ClientWidth = 320
  object peProfile: TOvProfileEdit
    Left = 8
    Top = 8
    Width = 240
    Height = 21
    SkinName = 'ComboBox'
    PopupDirection = wpdDown
    object ProfilePane1: TProfilePane
      ShowCategory = False
      CateIconWidth = 0
      ItemIconWidth = 76
      CateImagesSkin = 'ProfileMenuIcons'
      ItemImagesSkin = 'ProfileIcons'
      ViewStyle = vsLargeIcon
      ClassWidth = 0
    end
  end
end
