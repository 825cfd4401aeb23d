object SaveProDialog: TSaveProDialog
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'Reelwright'
  ClientHeight = 172
  ClientWidth = 463
  Position = poMainFormCenter
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  object SImageSaveProj: TQzSkinImage
    Left = 20
    Top = 24
    Width = 56
    Height = 56
    SkinName = 'SImageSaveProj'
  end
  object lblhint: TQzLabel
    Left = 92
    Top = 24
    Width = 350
    Height = 80
    AutoSize = False
    Caption = 'Do you want to save the changes to the project?'
    Font.Color = clWhite
    Font.Height = -13
    Font.Name = 'Tahoma'
    Transparent = True
    WordWrap = True
  end
  object btnOk: TQzButton
    Left = 170
    Top = 128
    Width = 88
    Height = 27
    Caption = 'Yes'
    Default = True
    DoubleBuffered = True
    Transparent = True
    TabOrder = 0
    OnClick = btnOkClick
  end
  object btnNo: TQzButton
    Left = 264
    Top = 128
    Width = 88
    Height = 27
    Caption = 'No'
    DoubleBuffered = True
    Transparent = True
    TabOrder = 1
    OnClick = btnNoClick
  end
  object BtnCancel: TQzButton
    Left = 358
    Top = 128
    Width = 88
    Height = 27
    Cancel = True
    Caption = 'Cancel'
    DoubleBuffered = True
    Transparent = True
    TabOrder = 2
    OnClick = BtnCancelClick
  end
end
