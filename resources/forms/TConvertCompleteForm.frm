object ConvertCompleteForm: TConvertCompleteForm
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
  OnClose = SkinFormClose
  object imgCompleted: TQzSkinImage
    Left = 100
    Top = 60
    Width = 52
    Height = 52
    SkinName = 'cvtConvertEndImg'
  end
  object lblCompleted: TQzLabel
    Left = 170
    Top = 76
    Width = 180
    Height = 20
    AutoSize = False
    Caption = 'Convert Succeeded!'
    Font.Color = clWhite
    Font.Height = -15
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    Transparent = True
  end
  object lblUploadCompleted: TQzLabel
    Left = 170
    Top = 76
    Width = 180
    Height = 20
    AutoSize = False
    Caption = 'Upload Succeeded!'
    Font.Color = clWhite
    Font.Height = -15
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    Transparent = True
  end
  object lblUploadURL: TQzLabel
    Left = 170
    Top = 126
    Width = 400
    Height = 16
    AutoSize = False
    Caption = 'lblUploadURL'
    ActiveFontColor = clWhite
    InactiveFontColor = 16763955
    Font.Color = 16763955
    Font.Height = -11
    Font.Name = 'Tahoma'
    Transparent = True
    OnClick = lblUploadURLClick
  end
  object btnBrowseFile: TQzSkinButton
    Left = 170
    Top = 126
    Width = 120
    Height = 30
    Caption = 'Browse File'
    SkinName = 'Button'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = btnBrowseFileClick
  end
  object btnDone: TQzSkinButton
    Left = 346
    Top = 214
    Width = 96
    Height = 30
    Caption = 'Done'
    SkinName = 'Button'
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'Tahoma'
    OnClick = btnDoneClick
  end
end
