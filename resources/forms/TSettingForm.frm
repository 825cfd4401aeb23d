object SettingForm: TSettingForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Settings'
  ClientHeight = 170
  ClientWidth = 428
  Position = poOwnerFormCenter
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  object lblUpdateCycle: TQzLabel
    Left = 24
    Top = 28
    Width = 380
    Height = 13
    AutoSize = False
    Caption = 'Check for update automatically'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
  end
  object cbUpdate: TQzComboBox
    Left = 24
    Top = 50
    Width = 380
    Height = 21
    Style = csDropDownList
    ItemHeight = 13
    Items.Strings = (
      'Never'
      'Every day'
      'Every week'
      'Every month')
    TabOrder = 0
  end
  object btnOk: TQzButton
    Left = 218
    Top = 128
    Width = 90
    Height = 27
    Anchors = [akRight, akBottom]
    Caption = 'OK'
    Default = True
    DoubleBuffered = True
    Transparent = True
    TabOrder = 1
    OnClick = btnOkClick
  end
  object btnCancel: TQzButton
    Left = 316
    Top = 128
    Width = 90
    Height = 27
    Anchors = [akRight, akBottom]
    Cancel = True
    Caption = 'Cancel'
    DoubleBuffered = True
    Transparent = True
    TabOrder = 2
    OnClick = btnCancelClick
  end
end
