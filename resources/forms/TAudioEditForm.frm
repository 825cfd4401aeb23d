object AudioEditForm: TAudioEditForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu]
  BorderStyle = bsSingle
  Caption = 'Audio Edit'
  ClientHeight = 213
  ClientWidth = 510
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWhite
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  KeyPreview = True
  Position = poOwnerFormCenter
  SkinName = 'AudioEditForm'
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnClose = SkinFormClose
  OnCreate = SkinFormCreate
  OnDestroy = SkinFormDestroy
  OnKeyDown = SkinFormKeyDown
  OnShow = SkinFormShow
  object lblFadeIn: TQzLabel
    Left = 40
    Top = 18
    Width = 60
    Height = 13
    Caption = 'Fade In:'
    Transparent = True
  end
  object lblFadeInValue: TQzLabel
    Left = 104
    Top = 18
    Width = 30
    Height = 13
    Alignment = taRightJustify
    AutoSize = False
    Caption = '0'
    Transparent = True
  end
  object lblFadeInUnit: TQzLabel
    Left = 138
    Top = 18
    Width = 30
    Height = 13
    Caption = 'Sec'
    Transparent = True
  end
  object lblFadeOut: TQzLabel
    Left = 318
    Top = 18
    Width = 76
    Height = 13
    Alignment = taRightJustify
    AutoSize = False
    Caption = 'Fade Out:'
    Transparent = True
  end
  object lblFadeOutValue: TQzLabel
    Left = 398
    Top = 18
    Width = 30
    Height = 13
    Alignment = taRightJustify
    AutoSize = False
    Caption = '0'
    Transparent = True
  end
  object lblFadeOutUnit: TQzLabel
    Left = 432
    Top = 18
    Width = 30
    Height = 13
    Caption = 'Sec'
    Transparent = True
  end
  object sImageFadeIn: TQzSkinImage
    Left = 8
    Top = 43
    Width = 24
    Height = 24
    SkinName = 'sImageFadeIn'
    Stretch = True
  end
  object SecBarFade: TQzSectionBar
    Left = 35
    Top = 44
    Width = 440
    Height = 22
    OnMouseDown = SecBarFadeMouseDown
    OnSec1Changed = FadeInOutChanged
    OnSec2Changed = FadeInOutChanged
    OnSec1Changing = SecBarFadeSec1Changing
    OnSec2Changing = SecBarFadeSec2Changing
  end
  object sImageFadeOut: TQzSkinImage
    Left = 478
    Top = 43
    Width = 24
    Height = 24
    SkinName = 'sImageFadeOut'
    Stretch = True
  end
  object QzSkinImage1: TQzSkinImage
    Left = 17
    Top = 84
    Width = 476
    Height = 2
    SkinName = 'imgSpaceLine'
    Stretch = True
  end
  object sImageVol: TQzSkinImage
    Left = 8
    Top = 104
    Width = 24
    Height = 24
    SkinName = 'sImageVol'
    Stretch = True
  end
  object vtbVol: TQzVideoTrackBar
    Left = 40
    Top = 108
    Width = 400
    Height = 16
    SkinName = 'AudioTrackBar'
    OnChanging = vtbVolChanging
    OnChange = vtbVolChange
    OnMouseDown = vtbVolMouseDown
  end
  object lbVolValue: TQzLabel
    Left = 450
    Top = 110
    Width = 50
    Height = 13
    Caption = '0'
    Transparent = True
  end
  object btnPlay: TQzSkinButton
    Left = 14
    Top = 164
    Width = 36
    Height = 36
    SkinName = 'pyBtnPlay'
    OnClick = btnPlayClick
  end
  object btnStop: TQzSkinButton
    Left = 16
    Top = 166
    Width = 32
    Height = 32
    SkinName = 'pyBtnStop'
    OnClick = btnStopClick
  end
  object BtnOK: TQzSkinButton
    Left = 346
    Top = 174
    Width = 75
    Height = 26
    SkinName = 'Button'
    Caption = 'OK'
    OnClick = BtnOKClick
  end
  object BtnCancel: TQzSkinButton
    Left = 427
    Top = 174
    Width = 75
    Height = 26
    SkinName = 'Button'
    Caption = 'Cancel'
    OnClick = BtnCancelClick
  end
  object pnlForPlayer: TQzPanel
    Left = 200
    Top = 176
    Width = 33
    Height = 16
    SkinName = 'NONE'
    Visible = False
  end
end
