object ProjectDialogForm: TProjectDialogForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'Reelwright'
  ClientHeight = 123
  ClientWidth = 374
  Position = poMainFormCenter
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  object lblhint: TQzLabel
    Left = 20
    Top = 18
    Width = 334
    Height = 52
    AutoSize = False
    Caption = 'The project file could not be opened. It may be damaged or not a project file.'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
    WordWrap = True
  end
  object btnOk: TQzButton
    Left = 274
    Top = 84
    Width = 80
    Height = 25
    Caption = 'Ok'
    Default = True
    Cancel = True
    DoubleBuffered = True
    Transparent = True
    TabOrder = 0
    OnClick = btnOkClick
  end
end
