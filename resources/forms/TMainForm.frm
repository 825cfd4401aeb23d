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
      ButtonWidth = 45
      Menu = mmMain
      ShowCaptions = True
      Transparent = True
      OnAdvancedCustomDrawButton = ToolBar1AdvancedCustomDrawButton
    end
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
