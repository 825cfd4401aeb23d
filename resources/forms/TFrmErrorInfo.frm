object FrmErrorInfo: TFrmErrorInfo
  Left = 0
  Top = 0
  BorderStyle = bsSingle
  Caption = 'ErrorInfo'
  ClientHeight = 251
  ClientWidth = 482
  Position = poMainFormCenter
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  OnShow = FormShow
  object lblErrorInfo: TQzLabel
    Left = 16
    Top = 12
    Width = 450
    Height = 34
    AutoSize = False
    Caption = 'lblErrorInfo'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
    WordWrap = True
  end
  object lbErrorInfo: TQzMemo
    Left = 16
    Top = 50
    Width = 450
    Height = 152
    Anchors = [akLeft, akTop, akRight, akBottom]
    BorderStyle = bsNone
    Color = 2299664
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Font.Pitch = fpFixed
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 1
  end
  object btnClose: TQzButton
    Left = 386
    Top = 214
    Width = 80
    Height = 25
    Anchors = [akRight, akBottom]
    Caption = 'Close'
    Cancel = True
    Default = True
    DoubleBuffered = True
    Transparent = True
    TabOrder = 0
    OnClick = btnCloseClick
  end
end
