object UpdateMainForm: TUpdateMainForm
  Left = 0
  Top = 0
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Live Update'
  ClientHeight = 251
  ClientWidth = 424
  Position = poScreenCenter
  ShowAnimate = False
  FormShape.ShapeType = fstAuto
  FullSkin = True
  TaskIcon = True
  KeepingSize = kstClient
  OnClose = SkinFormClose
  OnCloseQuery = SkinFormCloseQuery
  OnCreate = SkinFormCreate
  OnDestroy = SkinFormDestroy
  object CheckPanel: TQzPanel
    Left = 0
    Top = 0
    Width = 424
    Height = 251
    Transparent = True
    TabOrder = 0
    object lblProgressMsg: TQzLabel
      Left = 17
      Top = 69
      Width = 394
      Height = 13
      AutoSize = False
      Caption = 'lblProgressMsg'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
    end
    object ProgressBar: TProgressBar
      Left = 17
      Top = 88
      Width = 394
      Height = 17
    end
    object btnCancel: TQzButton
      Left = 321
      Top = 214
      Width = 90
      Height = 27
      Anchors = [akRight, akBottom]
      Cancel = True
      Caption = 'Cancel'
      DoubleBuffered = True
      Transparent = True
      TabOrder = 0
      OnClick = btnCancelClick
    end
  end
  object WhatNewPanel: TQzPanel
    Left = 0
    Top = 0
    Width = 424
    Height = 251
    Transparent = True
    TabOrder = 1
    object WhatNewWEB: THtmlView
      Left = 17
      Top = 16
      Width = 394
      Height = 185
    end
    object btnSkipVersion: TQzButton
      Left = 125
      Top = 214
      Width = 90
      Height = 27
      Anchors = [akRight, akBottom]
      Caption = 'Skip'
      DoubleBuffered = True
      Transparent = True
      Visible = False
      TabOrder = 0
      OnClick = btnSkipVersionClick
    end
    object btnBuy: TQzButton
      Left = 223
      Top = 214
      Width = 90
      Height = 27
      Anchors = [akRight, akBottom]
      Caption = 'Buy'
      Default = True
      DoubleBuffered = True
      Transparent = True
      Visible = False
      TabOrder = 1
      OnClick = btnBuyClick
    end
    object btnSetup: TQzButton
      Left = 223
      Top = 214
      Width = 90
      Height = 27
      Anchors = [akRight, akBottom]
      Caption = 'Setup'
      Default = True
      DoubleBuffered = True
      Transparent = True
      Visible = False
      TabOrder = 2
      OnClick = btnSetupClick
    end
    object btnCancel2: TQzButton
      Left = 321
      Top = 214
      Width = 90
      Height = 27
      Anchors = [akRight, akBottom]
      Cancel = True
      Caption = 'Cancel'
      DoubleBuffered = True
      Transparent = True
      TabOrder = 3
      OnClick = btnCancelClick
    end
  end
  object InformationPanel: TQzPanel
    Left = 0
    Top = 0
    Width = 424
    Height = 251
    Transparent = True
    TabOrder = 2
    object lblInformation: TQzLabel
      Left = 24
      Top = 48
      Width = 354
      Height = 81
      AutoSize = False
      Caption = 'lblInformation'
      Font.Color = clWhite
      Font.Height = -11
      Font.Name = 'Tahoma'
      Transparent = True
      WordWrap = True
    end
    object btnClose: TQzButton
      Left = 321
      Top = 214
      Width = 90
      Height = 27
      Anchors = [akRight, akBottom]
      Cancel = True
      Caption = 'Close'
      DoubleBuffered = True
      Transparent = True
      TabOrder = 0
      OnClick = btnCancelClick
    end
  end
end
