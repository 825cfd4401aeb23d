object VideoEditForm: TVideoEditForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'Video Edit'
  ClientHeight = 550
  ClientWidth = 748
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWhite
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  KeyPreview = True
  Position = poOwnerFormCenter
  SkinName = 'VideoEditForm'
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  DoubleBuffered = True
  OnClose = SkinFormClose
  OnCreate = SkinFormCreate
  OnDestroy = SkinFormDestroy
  OnKeyDown = SkinFormKeyDown
  OnShow = SkinFormShow
  object lblPlayingFileName: TQzLabel
    Left = 12
    Top = 6
    Width = 724
    Height = 14
    Alignment = taCenter
    AutoSize = False
    EllipsisPosition = epEndEllipsis
    Caption = ''
    Transparent = True
  end
  object pnlView1: TQzPanel
    Left = 12
    Top = 24
    Width = 360
    Height = 249
    SkinName = 'NONE'
    Transparent = False
    Color = clBlack
    object pnlBg1: TQzPanel
      Left = 0
      Top = 0
      Width = 360
      Height = 249
      SkinName = 'NONE'
      Align = alClient
      Transparent = False
      Color = clBlack
    end
  end
  object pnlView2: TQzPanel
    Left = 376
    Top = 24
    Width = 360
    Height = 249
    SkinName = 'NONE'
    Transparent = False
    Color = clBlack
    object pnlBg2: TQzPanel
      Left = 0
      Top = 0
      Width = 360
      Height = 249
      SkinName = 'NONE'
      Align = alClient
      Transparent = False
      Color = clBlack
    end
  end
  object vtbPlayProgress: TQzVideoTrackBar
    Left = 12
    Top = 281
    Width = 724
    Height = 16
    OnChanging = actSeekExecute
    OnTrackButtonDown = vtbPlayProgressTrackButtonDown
    OnTrackButtonUp = vtbPlayProgressTrackButtonUp
  end
  object btnPlay: TQzSkinButton
    Left = 12
    Top = 302
    Width = 36
    Height = 36
    SkinName = 'pyBtnPlay'
    OnClick = actPlayExecute
  end
  object btnPause: TQzSkinButton
    Left = 12
    Top = 302
    Width = 36
    Height = 36
    SkinName = 'pyBtnPuase'
    OnClick = actPauseExecute
  end
  object btnStop: TQzSkinButton
    Left = 54
    Top = 304
    Width = 32
    Height = 32
    SkinName = 'pyBtnStop'
    OnClick = actStopExecute
  end
  object lblPlayedTime: TQzLabel
    Left = 600
    Top = 314
    Width = 60
    Height = 13
    Alignment = taRightJustify
    AutoSize = False
    Caption = '00:00:00'
    Transparent = True
  end
  object lblSlash: TQzLabel
    Left = 664
    Top = 314
    Caption = '/'
    Transparent = True
  end
  object lblMovieLength: TQzLabel
    Left = 674
    Top = 314
    Width = 60
    Height = 13
    AutoSize = False
    Caption = '00:00:00'
    Transparent = True
  end
  object QzPageControl1: TQzPageControl
    Left = 12
    Top = 346
    Width = 724
    Height = 156
    ActivePage = tsCrop
    Transparent = True
    TabOrder = 0
    object tsCrop: TQzTabSheet
      Caption = 'Crop '
      object lblZoom: TQzLabel
        Left = 16
        Top = 16
        Caption = 'Zoom:'
        Transparent = True
      end
      object cbZoom: TQzComboBox
        Left = 70
        Top = 12
        Width = 170
        Height = 21
        Style = csDropDownList
        ItemHeight = 13
        Items.Strings = (
          'Stretch to fill'
          'Crop to fill'
          'Fit to width'
          'Keep aspect ratio'
          'Fit to height')
        TabOrder = 0
        OnChange = actZoomChangedExecute
      end
      object lblPosition: TQzLabel
        Left = 16
        Top = 46
        Caption = 'Position:'
        Transparent = True
      end
      object lblSize: TQzLabel
        Left = 350
        Top = 46
        Caption = 'Size:'
        Transparent = True
      end
      object lblLeft: TQzLabel
        Left = 16
        Top = 67
        Width = 50
        Height = 13
        AutoSize = False
        Caption = 'Left:'
        Transparent = True
      end
      object lblLeftMinus: TQzLabel
        Left = 72
        Top = 67
        Caption = '-'
        Transparent = True
      end
      object vtbLeft: TQzVideoTrackBar
        Left = 82
        Top = 66
        Width = 170
        Height = 16
        SkinName = 'AudioTrackBar'
        OnChanging = actCropChangingExecute
        OnMouseDown = vtbLeftMouseDown
        OnMouseUp = vtbLeftMouseUp
      end
      object lblLeftAdd: TQzLabel
        Left = 256
        Top = 67
        Caption = '+'
        Transparent = True
      end
      object lblLeftValue: TQzLabel
        Left = 270
        Top = 67
        Width = 40
        Height = 13
        AutoSize = False
        Caption = '0'
        Transparent = True
      end
      object lblTop: TQzLabel
        Left = 16
        Top = 91
        Width = 50
        Height = 13
        AutoSize = False
        Caption = 'Top:'
        Transparent = True
      end
      object lblTopMinus: TQzLabel
        Left = 72
        Top = 91
        Caption = '-'
        Transparent = True
      end
      object vtbTop: TQzVideoTrackBar
        Left = 82
        Top = 90
        Width = 170
        Height = 16
        SkinName = 'AudioTrackBar'
        OnChanging = actCropChangingExecute
        OnMouseDown = vtbTopMouseDown
        OnMouseUp = vtbTopMouseUp
      end
      object lblTopAdd: TQzLabel
        Left = 256
        Top = 91
        Caption = '+'
        Transparent = True
      end
      object lblTopValue: TQzLabel
        Left = 270
        Top = 91
        Width = 40
        Height = 13
        AutoSize = False
        Caption = '0'
        Transparent = True
      end
      object lblWidth: TQzLabel
        Left = 350
        Top = 67
        Width = 50
        Height = 13
        AutoSize = False
        Caption = 'Width:'
        Transparent = True
      end
      object lblWidthMinus: TQzLabel
        Left = 406
        Top = 67
        Caption = '-'
        Transparent = True
      end
      object vtbWidth: TQzVideoTrackBar
        Left = 416
        Top = 66
        Width = 170
        Height = 16
        SkinName = 'AudioTrackBar'
        OnChanging = actCropChangingExecute
        OnMouseDown = vtbWidthMouseDown
        OnMouseUp = vtbWidthMouseUp
      end
      object lblWidthAdd: TQzLabel
        Left = 590
        Top = 67
        Caption = '+'
        Transparent = True
      end
      object lblWidthValue: TQzLabel
        Left = 604
        Top = 67
        Width = 40
        Height = 13
        AutoSize = False
        Caption = '0'
        Transparent = True
      end
      object lblHeight: TQzLabel
        Left = 350
        Top = 91
        Width = 50
        Height = 13
        AutoSize = False
        Caption = 'Height:'
        Transparent = True
      end
      object lblHeightMinus: TQzLabel
        Left = 406
        Top = 91
        Caption = '-'
        Transparent = True
      end
      object vtbHeight: TQzVideoTrackBar
        Left = 416
        Top = 90
        Width = 170
        Height = 16
        SkinName = 'AudioTrackBar'
        OnChanging = actCropChangingExecute
        OnMouseDown = vtbHeightMouseDown
        OnMouseUp = vtbHeightMouseUp
      end
      object lblHeightAdd: TQzLabel
        Left = 590
        Top = 91
        Caption = '+'
        Transparent = True
      end
      object lblHeightValue: TQzLabel
        Left = 604
        Top = 91
        Width = 40
        Height = 13
        AutoSize = False
        Caption = '0'
        Transparent = True
      end
      object btnCropReset: TQzSkinButton
        Left = 640
        Top = 100
        Width = 70
        Height = 24
        SkinName = 'ButtonWhite'
        Caption = 'Reset'
        OnClick = actCropResetExecute
      end
    end
    object tsEffect: TQzTabSheet
      Caption = 'Efffect'
      object lblEffect: TQzLabel
        Left = 16
        Top = 16
        Caption = 'Effect:'
        Transparent = True
      end
      object cbEffect: TQzComboBox
        Left = 104
        Top = 12
        Width = 170
        Height = 21
        Style = csDropDownList
        ItemHeight = 13
        Items.Strings = (
          'None'
          'Gray'
          'Sepia'
          'Negative'
          'Emboss')
        TabOrder = 0
        OnChange = actEffectChangedExecute
      end
      object lblInterlacing: TQzLabel
        Left = 16
        Top = 50
        Caption = 'Interlacing:'
        Transparent = True
      end
      object cbInterlacing: TQzComboBox
        Left = 104
        Top = 46
        Width = 170
        Height = 21
        Style = csDropDownList
        ItemHeight = 13
        Items.Strings = (
          'None'
          'Blend fields'
          'Top field'
          'Bottom field'
          'Adaptive')
        TabOrder = 1
        OnChange = actInterlacingChangedExecute
      end
      object lblBrightness: TQzLabel
        Left = 296
        Top = 15
        Width = 84
        Height = 13
        AutoSize = False
        Caption = 'Brightness:'
        Transparent = True
      end
      object pnlBrightnessMinus: TQzPanel
        Left = 384
        Top = 16
        Width = 12
        Height = 12
        SkinName = 'edtBrightness_0'
        Transparent = True
      end
      object vtbBrightness: TQzVideoTrackBar
        Left = 400
        Top = 14
        Width = 180
        Height = 16
        SkinName = 'AudioTrackBar'
        Min = -100
        Max = 100
        OnChanging = actBrightnessChangingExecute
        OnMouseDown = vtbBrightnessMouseDown
        OnMouseUp = vtbBrightnessMouseUp
      end
      object pnlBrightnessAdd: TQzPanel
        Left = 584
        Top = 16
        Width = 12
        Height = 12
        SkinName = 'edtBrightness_100'
        Transparent = True
      end
      object lblBrightnessValue: TQzLabel
        Left = 602
        Top = 15
        Width = 30
        Height = 13
        AutoSize = False
        Caption = '0'
        Transparent = True
      end
      object lblContrast: TQzLabel
        Left = 296
        Top = 41
        Width = 84
        Height = 13
        AutoSize = False
        Caption = 'Contrast:'
        Transparent = True
      end
      object pnlContrastMinus: TQzPanel
        Left = 384
        Top = 42
        Width = 12
        Height = 12
        SkinName = 'edtContrast_0'
        Transparent = True
      end
      object vtbContrast: TQzVideoTrackBar
        Left = 400
        Top = 40
        Width = 180
        Height = 16
        SkinName = 'AudioTrackBar'
        Min = -100
        Max = 100
        OnChanging = actContrastChangingExecute
        OnMouseDown = vtbContrastMouseDown
        OnMouseUp = vtbContrastMouseUp
      end
      object pnlContrastAdd: TQzPanel
        Left = 584
        Top = 42
        Width = 12
        Height = 12
        SkinName = 'edtContrast_100'
        Transparent = True
      end
      object lblContrastValue: TQzLabel
        Left = 602
        Top = 41
        Width = 30
        Height = 13
        AutoSize = False
        Caption = '0'
        Transparent = True
      end
      object lblSaturation: TQzLabel
        Left = 296
        Top = 67
        Width = 84
        Height = 13
        AutoSize = False
        Caption = 'Saturation:'
        Transparent = True
      end
      object pnlSaturationMinus: TQzPanel
        Left = 384
        Top = 68
        Width = 12
        Height = 12
        SkinName = 'edtSaturation_0'
        Transparent = True
      end
      object vtbSaturation: TQzVideoTrackBar
        Left = 400
        Top = 66
        Width = 180
        Height = 16
        SkinName = 'AudioTrackBar'
        Min = -100
        Max = 100
        OnChanging = actSaturationChangingExecute
        OnMouseDown = vtbSaturationMouseDown
        OnMouseUp = vtbSaturationMouseUp
      end
      object pnlSaturationAdd: TQzPanel
        Left = 584
        Top = 68
        Width = 12
        Height = 12
        SkinName = 'edtSaturation_100'
        Transparent = True
      end
      object lblSaturationValue: TQzLabel
        Left = 602
        Top = 67
        Width = 30
        Height = 13
        AutoSize = False
        Caption = '0'
        Transparent = True
      end
      object btnEffectReset: TQzSkinButton
        Left = 640
        Top = 100
        Width = 70
        Height = 24
        SkinName = 'ButtonWhite'
        Caption = 'Reset'
        OnClick = actEffectResetExecute
      end
    end
    object tsRotate: TQzTabSheet
      Caption = 'Rotate'
      object btnCounterclockwise: TQzSkinButton
        Left = 54
        Top = 22
        Width = 32
        Height = 32
        SkinName = 'edtBtnRatate90'
        OnClick = actCounterclockwiseExecute
      end
      object lblCounterclockwise: TQzLabel
        Left = 40
        Top = 62
        Width = 60
        Height = 13
        Alignment = taCenter
        AutoSize = False
        Caption = '+90'
        Transparent = True
      end
      object btnClockwise: TQzSkinButton
        Left = 174
        Top = 22
        Width = 32
        Height = 32
        SkinName = 'edtBtnRotate_90'
        OnClick = actClockwiseExecute
      end
      object lblClockwise: TQzLabel
        Left = 160
        Top = 62
        Width = 60
        Height = 13
        Alignment = taCenter
        AutoSize = False
        Caption = '-90'
        Transparent = True
      end
      object btnHorzFlip: TQzSkinButton
        Left = 294
        Top = 22
        Width = 32
        Height = 32
        SkinName = 'edtHorzFlip'
        OnClick = actHorzFlipExecute
      end
      object lblHorzFlip: TQzLabel
        Left = 280
        Top = 62
        Width = 60
        Height = 13
        Alignment = taCenter
        AutoSize = False
        Caption = 'HorzFlip'
        Transparent = True
      end
      object btnVertFlip: TQzSkinButton
        Left = 414
        Top = 22
        Width = 32
        Height = 32
        SkinName = 'edtVerFlip'
        OnClick = actVertFlipExecute
      end
      object lblVertFlip: TQzLabel
        Left = 400
        Top = 62
        Width = 60
        Height = 13
        Alignment = taCenter
        AutoSize = False
        Caption = 'VertFlip'
        Transparent = True
      end
      object btnRotateReset: TQzSkinButton
        Left = 640
        Top = 100
        Width = 70
        Height = 24
        SkinName = 'ButtonWhite'
        Caption = 'Reset'
        OnClick = actRotationResetExecute
      end
    end
  end
  object btnOk: TQzSkinButton
    Left = 582
    Top = 514
    Width = 75
    Height = 26
    SkinName = 'Button'
    Caption = 'OK'
    OnClick = btnOkClick
  end
  object btnCancel: TQzSkinButton
    Left = 661
    Top = 514
    Width = 75
    Height = 26
    SkinName = 'Button'
    Caption = 'Cancel'
    OnClick = btnCancelClick
  end
end
