object ShowProgressForm: TShowProgressForm
  Left = 0
  Top = 0
  BorderStyle = bsNone
  Caption = 'Please wait'
  ClientHeight = 171
  ClientWidth = 434
  Position = poOwnerFormCenter
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  OnShow = SkinFormShow
  object lblHeadInfo: TQzLabel
    Left = 24
    Top = 30
    Width = 386
    Height = 20
    AutoSize = False
    Font.Color = clWhite
    Font.Height = -13
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    Transparent = True
  end
  object pbProgress: TQzProgressBar
    Left = 24
    Top = 70
    Width = 386
    Height = 18
  end
  object lblDynamicInfo: TQzLabel
    Left = 24
    Top = 104
    Width = 386
    Height = 20
    AutoSize = False
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 1000
    OnTimer = Timer1Timer
  end
end
