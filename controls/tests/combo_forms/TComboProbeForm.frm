object ComboProbeForm: TComboProbeForm
  Left = 10
  Top = 10
  Caption = 'combo probe'
  ClientHeight = 120
  ClientWidth = 300
  object cbQuality: TQzComboBox
    Left = 8
    Top = 8
    Width = 150
    Height = 21
    Style = csDropDownList
    ItemHeight = 13
    ItemIndex = 2
    Items.Strings = (
      'Low'
      'Medium'
      'High')
    TabOrder = 0
    OnChange = cbQualityChange
  end
end
