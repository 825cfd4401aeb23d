object MainForm: TMainForm
  Left = 0
  Top = 0
  Caption = 'Reelwright'
  ClientHeight = 636
  ClientWidth = 975
  Position = poScreenCenter
  KeyPreview = True
  ShowHint = True
  Font.Color = clWhite
  Font.Height = -11
  Font.Name = 'Tahoma'
  SkinName = 'MainForm'
  FormShape.ShapeType = fstAuto
  FullSkin = True
  TaskIcon = True
  KeepingSize = kstClient
  NCMetrics.CaptionHeight = 20
  NCMetrics.Top = 8
  NCMetrics.Left = 2
  NCMetrics.Right = 2
  NCMetrics.Bottom = 5
  OnCreate = SkinFormCreate
  OnDestroy = SkinFormDestroy
  OnCloseQuery = SkinFormCloseQuery
  OnShow = SkinFormShow
  object QzPanel1: TQzPanel
    Left = 2
    Top = 2
    Width = 971
    Height = 26
    Align = alTop
    SkinName = 'pnlMenu'
    object ToolBar1: TQzToolBar
      Left = 4
      Top = 2
      Width = 300
      Height = 22
      ButtonHeight = 21
      ButtonWidth = 52
      Menu = mmMain
      ShowCaptions = True
      Transparent = True
      OnAdvancedCustomDrawButton = ToolBar1AdvancedCustomDrawButton
    end
  end
  object btnUndo: TQzSkinButton
    Left = 330
    Top = 32
    Width = 30
    Height = 26
    Hint = 'Undo'
    SkinName = 'btnUndoSkin'
    OnClick = actUndoExecute
  end
  object btnRedo: TQzSkinButton
    Left = 364
    Top = 32
    Width = 30
    Height = 26
    Hint = 'Redo'
    SkinName = 'btnRedoSkin'
    OnClick = actRedoExecute
  end
  object btnShare: TQzSkinButton
    Left = 860
    Top = 32
    Width = 100
    Height = 28
    Caption = 'Export'
    SkinName = 'BtnExportSkin'
    OnClick = ExportItemClick
  end
  object btnMediaUp: TQzButton
    Left = 10
    Top = 66
    Width = 90
    Height = 26
    Caption = 'Media'
    SkinName = 'btnMediaUp'
  end
  object btnMediaDown: TQzButton
    Left = 10
    Top = 66
    Width = 90
    Height = 26
    Caption = 'Media'
    SkinName = 'btnMediaDown'
    Visible = False
    OnClick = actShowAVReSourceViewExecute
  end
  object BtnTransitionsUp: TQzButton
    Left = 102
    Top = 66
    Width = 90
    Height = 26
    Caption = 'Transtion'
    SkinName = 'BtnTransitionsUp'
    Visible = False
  end
  object BtnTransitionsDown: TQzButton
    Left = 102
    Top = 66
    Width = 90
    Height = 26
    Caption = 'Transtion'
    SkinName = 'BtnTransitionsDown'
    OnClick = actShowTransResourceViewExecute
  end
  object pnlTransitions: TQzPanel
    Left = 10
    Top = 92
    Width = 470
    Height = 300
    SkinName = 'pnlTransparent'
    object ivTransitions: TQzImageView
      Left = 4
      Top = 4
      Width = 462
      Height = 292
      MultiSelAble = True
      SkinName = 'ImageViewTrans'
      ImageItemWidth = 78
      ImageItemHeight = 78
    end
  end
  object pnlMedia: TQzPanel
    Left = 10
    Top = 92
    Width = 470
    Height = 300
    SkinName = 'pnlTransparent'
    object ivMedia: TQzImageView
      Left = 4
      Top = 36
      Width = 462
      Height = 260
      MultiSelAble = True
      RowSpacing = 4
      ColSpacing = 4
      ImageItemWidth = 96
      ImageItemHeight = 93
    end
    object btnAddMedia: TQzButton
      Left = 4
      Top = 4
      Width = 110
      Height = 26
      Caption = 'Add media'
      SkinName = 'btnAddMedia'
    end
    object pnlGettingStart: TQzPanel
      Left = 4
      Top = 36
      Width = 462
      Height = 260
      SkinName = 'NONE'
      object ImageGettingStart: TImage
        Left = 0
        Top = 0
        Width = 462
        Height = 260
        Center = True
      end
    end
  end
  object pnlView: TQzPanel
    Left = 490
    Top = 66
    Width = 472
    Height = 270
    SkinName = 'NONE'
  end
  object lblPlayedTime: TQzLabel
    Left = 490
    Top = 346
    Width = 56
    Height = 14
    Caption = '00:00:00'
    Font.Color = 13948116
    Transparent = True
  end
  object QzLabel2: TQzLabel
    Left = 546
    Top = 346
    Width = 12
    Height = 14
    Caption = ' / '
    Font.Color = 13948116
    Transparent = True
  end
  object lblMovieLength: TQzLabel
    Left = 558
    Top = 346
    Width = 56
    Height = 14
    Caption = '00:00:00'
    Font.Color = 13948116
    Transparent = True
  end
  object pnlTimelineHost: TQzPanel
    Left = 2
    Top = 400
    Width = 971
    Height = 236
    Align = alBottom
    SkinName = 'NONE'
  end
  object mmMain: TMainMenu
    object miFile: TMenuItem
      Caption = 'File  '
      object miNewProj: TMenuItem
        Caption = 'New'
        OnClick = miNewProjClick
      end
      object miOpenProj: TMenuItem
        Caption = 'Open'
        OnClick = miOpenProjClick
      end
      object miSaveProj: TMenuItem
        Caption = 'Save'
        OnClick = miSaveProjClick
      end
      object miSaveAsProj: TMenuItem
        Caption = 'Save As...'
        OnClick = miSaveAsProjClick
      end
      object miAddVideo: TMenuItem
        Caption = 'Add Video'
      end
      object miOpenRecentProj: TMenuItem
        Caption = 'Open Recent'
          object miOpenRecentProj0: TMenuItem
            Caption = 'Recent 0'
            OnClick = actRecentProjectExecute
          Visible = False
          end
          object miOpenRecentProj1: TMenuItem
            Caption = 'Recent 1'
            OnClick = actRecentProjectExecute
          Visible = False
          end
          object miOpenRecentProj2: TMenuItem
            Caption = 'Recent 2'
            OnClick = actRecentProjectExecute
          Visible = False
          end
          object miOpenRecentProj3: TMenuItem
            Caption = 'Recent 3'
            OnClick = actRecentProjectExecute
          Visible = False
          end
          object miOpenRecentProj4: TMenuItem
            Caption = 'Recent 4'
            OnClick = actRecentProjectExecute
          Visible = False
          end
      end
      object miExit: TMenuItem
        Caption = 'Exit'
        OnClick = miExitClick
      end
    end
    object miEdit: TMenuItem
      Caption = 'Edit  '
      object miUndo: TMenuItem
        Caption = 'Undo'
        OnClick = actUndoExecute
      end
      object miRedo: TMenuItem
        Caption = 'Redo'
        OnClick = actRedoExecute
      end
      object miCut: TMenuItem
        Caption = 'Cut'
      end
      object miCopy: TMenuItem
        Caption = 'Copy'
      end
      object miPaste: TMenuItem
        Caption = 'Paste'
      end
      object miRemove: TMenuItem
        Caption = 'Remove'
      end
      object miRemoveAllGaps: TMenuItem
        Caption = 'Remove all gaps'
      end
      object TimeLineCut: TMenuItem
        Caption = 'Split'
      end
      object miClipLink: TMenuItem
        Caption = 'Clip Link'
      end
      object miClipUnLink: TMenuItem
        Caption = 'Clip UnLink'
      end
      object miSettings: TMenuItem
        Caption = 'Settings'
        OnClick = actSettingExecute
      end
    end
    object miExport: TMenuItem
      Caption = 'Export  '
      object miiPad: TMenuItem
        Caption = 'iPad'
        OnClick = ExportItemClick
      end
      object miiPhone: TMenuItem
        Caption = 'iPhone'
        OnClick = ExportItemClick
      end
      object miAVI: TMenuItem
        Caption = 'AVI'
        OnClick = ExportItemClick
      end
      object miWMV: TMenuItem
        Caption = 'WMV'
        OnClick = ExportItemClick
      end
      object miHTML5: TMenuItem
        Caption = 'HTML5'
        OnClick = ExportItemClick
      end
      object miOtherDeviceFormat: TMenuItem
        Caption = 'Other Device Format'
        OnClick = ExportItemClick
      end
      object miOtherVideoFormat: TMenuItem
        Caption = 'Other Video Format'
        OnClick = ExportItemClick
      end
      object miYoutube: TMenuItem
        Caption = 'YouTube'
        OnClick = ExportItemClick
      end
    end
    object miHelpRoot: TMenuItem
      Caption = 'Help'
      object miHelp: TMenuItem
        Caption = 'Help'
      end
      object miOnlineSupport: TMenuItem
        Caption = 'Technical Support'
      end
      object miCheckForUpdate: TMenuItem
        Caption = 'Check For Upgrade'
        OnClick = actCheckUpdateExecute
      end
      object miProductPage: TMenuItem
        Caption = 'Product Page'
      end
      object miSurvey: TMenuItem
        Caption = 'Survey'
      end
      object miAbout: TMenuItem
        Caption = 'About'
        OnClick = actAboutExecute
      end
    end
  end
end
