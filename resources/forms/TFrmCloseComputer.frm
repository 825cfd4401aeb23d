object FrmCloseComputer: TFrmCloseComputer
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'Mission Completed !'
  ClientHeight = 168
  ClientWidth = 420
  Position = poDesigned
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  CloseButton.SkinName = 'FrmCloseBtn'
  OnCreate = SkinFormCreate
  OnShow = SkinFormShow
  object QzSkinImage1: TQzSkinImage
    Left = 20
    Top = 24
    Width = 48
    Height = 48
    SkinName = 'HntImageinfo'
  end
  object QzLabel2: TQzLabel
    Left = 84
    Top = 22
    Width = 320
    Height = 16
    AutoSize = False
    Caption = 'Your computer will shut down automatically in'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
  end
  object QzLabel1: TQzLabel
    Left = 84
    Top = 44
    Width = 22
    Height = 19
    Caption = '60'
    Font.Color = clRed
    Font.Height = -16
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    Transparent = True
  end
  object QzLabel3: TQzLabel
    Left = 110
    Top = 48
    Width = 120
    Height = 16
    AutoSize = False
    Caption = 'seconds.'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
  end
  object QzLabel4: TQzLabel
    Left = 84
    Top = 76
    Width = 320
    Height = 32
    AutoSize = False
    Caption = 'Click Cancel to keep the computer running.'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
    WordWrap = True
  end
  object QzButton1: TQzButton
    Left = 222
    Top = 124
    Width = 88
    Height = 27
    Cancel = True
    Caption = 'Cancel'
    Default = True
    DoubleBuffered = True
    Transparent = True
    TabOrder = 0
    OnClick = QzButton1Click
  end
  object QzButton2: TQzButton
    Left = 316
    Top = 124
    Width = 88
    Height = 27
    Caption = 'Shut Down'
    DoubleBuffered = True
    Transparent = True
    TabOrder = 1
    OnClick = QzButton2Click
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 1000
    OnTimer = Timer1Timer
  end
end
