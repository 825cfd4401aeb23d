object PagesProbeForm: TPagesProbeForm
  Left = 10
  Top = 10
  Caption = 'pages'
  ClientHeight = 520
  ClientWidth = 760
  object QzPageControl1: TQzPageControl
    Left = 12
    Top = 326
    Width = 723
    Height = 175
    ActivePage = tsEffect
    Transparent = True
    TabOrder = 3
    object tsCrop: TQzTabSheet
      Caption = 'Crop '
    end
    object tsEffect: TQzTabSheet
      Caption = 'Efffect'
      Highlighted = True
    end
    object tsRotate: TQzTabSheet
      Caption = 'Rotate'
    end
  end
  object gbProperty: TQzGroupBox
    Left = 20
    Top = 155
    Width = 283
    Height = 135
    Caption = 'gbProperty'
    Transparent = True
    object mmoVideoInfo: TQzMemo
      Align = alClient
      BorderStyle = bsNone
      Color = 5914418
      ReadOnly = True
    end
  end
  object pbProgress: TQzProgressBar
    Left = 80
    Top = 200
    Width = 465
    Height = 16
    Max = 10000
    Transparent = False
    ShowPercent = True
  end
end
