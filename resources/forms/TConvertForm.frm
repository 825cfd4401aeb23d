object ConvertForm: TConvertForm
  Left = 0
  Top = 0
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = 'Export'
  ClientHeight = 260
  ClientWidth = 460
  Position = poScreenCenter
  SkinName = 'ConvertingSkinForm'
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  KeepingSize = kstClient
  OnCreate = SkinFormCreate
  OnShow = SkinFormShow
  OnCloseQuery = SkinFormCloseQuery
  object lblConverting: TQzLabel
    Left = 130
    Top = 30
    Width = 200
    Height = 18
    AutoSize = False
    Alignment = taCenter
    Caption = 'Converting...'
    Font.Color = clWhite
    Font.Height = -13
    Font.Name = 'Tahoma'
    Transparent = True
  end
  object pbProgress: TQzProgressBar
    Left = 30
    Top = 70
    Width = 400
    Height = 22
    ShowPercent = True
  end
  object cbShutdown: TQzCheckBox
    Left = 80
    Top = 120
    Width = 300
    Height = 20
    Caption = 'Shut down computer after complete task'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
    TabOrder = 0
    OnClick = actShutDownClickExecute
  end
  object btnPause: TQzSkinButton
    Left = 240
    Top = 214
    Width = 96
    Height = 30
    Caption = 'Pause'
    SkinName = 'Button'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actPauseExecute
  end
  object btnResume: TQzSkinButton
    Left = 240
    Top = 214
    Width = 96
    Height = 30
    Caption = 'Resume'
    SkinName = 'Button'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actResumeExecute
  end
  object btnClose: TQzSkinButton
    Left = 346
    Top = 214
    Width = 96
    Height = 30
    Caption = 'Close'
    SkinName = 'Button'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = actCloseExecute
  end
end
