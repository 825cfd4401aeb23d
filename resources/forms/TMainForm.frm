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
  OnClose = SkinFormClose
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
      Width = 320
      Height = 22
      ButtonHeight = 21
      ButtonWidth = 45
      Menu = mmMain
      ShowCaptions = True
      Transparent = True
      OnAdvancedCustomDrawButton = ToolBar1AdvancedCustomDrawButton
    end
  end
  object lblPlayingFileName: TQzLabel
    Left = 490
    Top = 40
    Width = 280
    Height = 14
    AutoSize = False
    Transparent = True
  end
  object btnUndo: TQzSkinButton
    Left = 790
    Top = 34
    Width = 30
    Height = 26
    Hint = 'Undo'
    OnClick = actUndoExecute
    SkinName = 'btnUndoSkin'
  end
  object btnRedo: TQzSkinButton
    Left = 822
    Top = 34
    Width = 30
    Height = 26
    Hint = 'Redo'
    OnClick = actRedoExecute
    SkinName = 'btnRedoSkin'
  end
  object btnShare: TQzSkinButton
    Left = 862
    Top = 32
    Width = 100
    Height = 28
    Caption = 'Export'
    OnClick = ExportItemClick
    SkinName = 'BtnExportSkin'
  end
  object btnMediaUp: TQzButton
    Left = 4
    Top = 72
    Width = 64
    Height = 60
    Caption = 'Media'
    SkinName = 'btnMediaUp'
  end
  object btnMediaDown: TQzButton
    Left = 4
    Top = 72
    Width = 64
    Height = 60
    Caption = 'Media'
    Visible = False
    OnClick = actShowAVReSourceViewExecute
    SkinName = 'btnMediaDown'
  end
  object BtnTransitionsUp: TQzButton
    Left = 4
    Top = 152
    Width = 64
    Height = 60
    Caption = 'Transtion'
    Visible = False
    SkinName = 'BtnTransitionsUp'
  end
  object BtnTransitionsDown: TQzButton
    Left = 4
    Top = 152
    Width = 64
    Height = 60
    Caption = 'Transtion'
    OnClick = actShowTransResourceViewExecute
    SkinName = 'BtnTransitionsDown'
  end
  object pnlTransitions: TQzPanel
    Left = 70
    Top = 64
    Width = 410
    Height = 280
    SkinName = 'pnlTransparent'
    object ivTransitions: TQzImageView
      Left = 4
      Top = 4
      Width = 402
      Height = 232
      MultiSelAble = True
      SkinName = 'ImageViewTrans'
      ImageItemWidth = 78
      ImageItemHeight = 78
    end
    object SImageLine: TQzSkinImage
      Left = 4
      Top = 241
      Width = 402
      Height = 2
      Anchors = [akLeft, akRight, akBottom]
      Center = False
      Stretch = True
      SkinName = 'ImageLine'
    end
    object btnTransApplyAll: TQzButton
      Left = 4
      Top = 248
      Width = 110
      Height = 26
      Anchors = [akLeft, akBottom]
      Caption = 'Apply to all'
      OnClick = actTransApplyAllExecute
      SkinName = 'btnTransApplyAll'
    end
    object btnTransRandomAll: TQzButton
      Left = 120
      Top = 248
      Width = 110
      Height = 26
      Anchors = [akLeft, akBottom]
      Caption = 'Random to all'
      OnClick = actTransRandomAllExecute
      SkinName = 'btnTransRandomAll'
    end
  end
  object pnlMedia: TQzPanel
    Left = 70
    Top = 64
    Width = 410
    Height = 280
    SkinName = 'pnlTransparent'
    object btnAddMedia: TQzButton
      Left = 4
      Top = 4
      Width = 110
      Height = 26
      Caption = 'Add media'
      OnClick = actAddMediaExecute
      SkinName = 'btnAddMedia'
    end
    object ivMedia: TQzImageView
      Left = 4
      Top = 34
      Width = 402
      Height = 242
      MultiSelAble = True
      RowSpacing = 4
      ColSpacing = 4
      ImageItemWidth = 96
      ImageItemHeight = 93
    end
    object pnlGettingStart: TQzPanel
      Left = 4
      Top = 34
      Width = 402
      Height = 242
      SkinName = 'NONE'
      object ImageGettingStart: TImage
        Left = 0
        Top = 0
        Width = 402
        Height = 242
        Center = True
        Proportional = True
      end
    end
  end
  object pnlAudio: TQzPanel
    Left = 490
    Top = 64
    Width = 472
    Height = 250
    SkinName = 'NONE'
    object imgAudio: TImage
      Left = 0
      Top = 0
      Width = 472
      Height = 250
      Center = True
      Proportional = True
    end
  end
  object pnlView: TQzPanel
    Left = 490
    Top = 64
    Width = 472
    Height = 250
    SkinName = 'NONE'
  end
  object vtbPlayProgress: TQzVideoTrackBar
    Left = 490
    Top = 320
    Width = 472
    Height = 16
  end
  object lblPlayedTime: TQzLabel
    Left = 840
    Top = 346
    Width = 56
    Height = 14
    Caption = '00:00:00'
    Font.Color = 13948116
    Transparent = True
  end
  object QzLabel2: TQzLabel
    Left = 896
    Top = 346
    Width = 12
    Height = 14
    Caption = ' / '
    Font.Color = 13948116
    Transparent = True
  end
  object lblMovieLength: TQzLabel
    Left = 908
    Top = 346
    Width = 56
    Height = 14
    Caption = '00:00:00'
    Font.Color = 13948116
    Transparent = True
  end
  object btnPlay: TQzSkinButton
    Left = 500
    Top = 340
    Width = 30
    Height = 26
    Hint = 'Play'
    SkinName = 'pyBtnPlay'
  end
  object btnPause: TQzSkinButton
    Left = 500
    Top = 340
    Width = 30
    Height = 26
    Hint = 'Pause'
    Visible = False
    SkinName = 'pyBtnPuase'
  end
  object btnStop: TQzSkinButton
    Left = 534
    Top = 340
    Width = 30
    Height = 26
    Hint = 'Stop'
    SkinName = 'pyBtnStop'
  end
  object btnFullScreen: TQzSkinButton
    Left = 568
    Top = 340
    Width = 30
    Height = 26
    Hint = 'Full screen'
    SkinName = 'pyBtnFullSreen'
  end
  object btnMute: TQzSkinButton
    Left = 690
    Top = 342
    Width = 24
    Height = 22
    Hint = 'Mute'
    SkinName = 'BtnPlayVolume'
  end
  object btnNoMute: TQzSkinButton
    Left = 690
    Top = 342
    Width = 24
    Height = 22
    Hint = 'Sound on'
    Visible = False
    SkinName = 'BtnNoVolume'
  end
  object vtbVol: TQzVideoTrackBar
    Left = 718
    Top = 346
    Width = 100
    Height = 14
    Position = 80
    SkinName = 'AudioTrackBar'
  end
  object btnSplit: TQzSkinButton
    Left = 10
    Top = 376
    Width = 30
    Height = 26
    Hint = 'Split'
    OnClick = btnSplitClick
    SkinName = 'TLBtnSplit'
  end
  object btnEdit: TQzSkinButton
    Left = 44
    Top = 376
    Width = 30
    Height = 26
    Hint = 'Edit'
    SkinName = 'TLBtnEdit'
    OnClick = actTimeLineEditExecute
  end
  object btnRemove: TQzSkinButton
    Left = 78
    Top = 376
    Width = 30
    Height = 26
    Hint = 'Remove'
    OnClick = btnRemoveClick
    SkinName = 'TLBtnRemove'
  end
  object btnRemoveAllGaps: TQzSkinButton
    Left = 112
    Top = 376
    Width = 30
    Height = 26
    Hint = 'Remove all gaps'
    OnClick = btnRemoveAllGapsClick
    SkinName = 'TLBtnDelSpace'
  end
  object btnNarrow: TQzSkinButton
    Left = 800
    Top = 378
    Width = 24
    Height = 22
    Hint = 'Zoom out'
    OnClick = btnNarrowClick
    SkinName = 'TLBtnZoomOut'
  end
  object vtbZoom: TQzVideoTrackBar
    Left = 828
    Top = 382
    Width = 100
    Height = 14
    Position = 50
    OnChanging = vtbZoomChanging
    SkinName = 'AudioTrackBar'
  end
  object btnEnlarge: TQzSkinButton
    Left = 932
    Top = 378
    Width = 24
    Height = 22
    Hint = 'Zoom in'
    OnClick = btnEnlargeClick
    SkinName = 'TLBtnZoom'
  end
  object FTimeLineControl: TQzTimeLineControl
    Left = 2
    Top = 406
    Width = 971
    Height = 228
    GraduationLineColor = 10260114
    GraduationTextColor = clBlack
    ClipBoundInColor = 15783090
    ClipBoundOutColor = 9079390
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
        OnClick = actAddMediaExecute
      end
      object miOpenRecentProj: TMenuItem
        Caption = 'Open Recent'
        object miOpenRecentProj0: TMenuItem
          Caption = 'Recent 0'
          Visible = False
          OnClick = actRecentProjectExecute
        end
        object miOpenRecentProj1: TMenuItem
          Caption = 'Recent 1'
          Visible = False
          OnClick = actRecentProjectExecute
        end
        object miOpenRecentProj2: TMenuItem
          Caption = 'Recent 2'
          Visible = False
          OnClick = actRecentProjectExecute
        end
        object miOpenRecentProj3: TMenuItem
          Caption = 'Recent 3'
          Visible = False
          OnClick = actRecentProjectExecute
        end
        object miOpenRecentProj4: TMenuItem
          Caption = 'Recent 4'
          Visible = False
          OnClick = actRecentProjectExecute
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
        Caption = 'Uno'
        OnClick = actUndoExecute
      end
      object miRedo: TMenuItem
        Caption = 'Redo'
        OnClick = actRedoExecute
      end
      object miCut: TMenuItem
        Caption = 'Cut'
        OnClick = actTimelineCutExecute
      end
      object miCopy: TMenuItem
        Caption = 'Copy'
        OnClick = actTimelineCopyExecute
      end
      object miPaste: TMenuItem
        Caption = 'Paste'
        OnClick = actTimelinePasteExecute
      end
      object miRemove: TMenuItem
        Caption = 'Remove'
        OnClick = actTimeLineDelExecute
      end
      object miRemoveAllGaps: TMenuItem
        Caption = 'Remove all gaps'
        OnClick = actTimelineDelAllSpaceExecute
      end
      object TimeLineCut: TMenuItem
        Caption = 'Split'
        OnClick = actTimelineSplitExecute
      end
      object miClipLink: TMenuItem
        Caption = 'Clip Link'
        OnClick = actTimelineLinkExecute
      end
      object miClipUnLink: TMenuItem
        Caption = 'Clip UnLink'
        OnClick = actTimelineUnlinkExecute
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
        OnClick = miHelpClick
      end
      object miOnlineSupport: TMenuItem
        Caption = 'Technical Support'
        OnClick = miOnlineSupportClick
      end
      object miCheckForUpdate: TMenuItem
        Caption = 'Check For Upgrade'
        OnClick = actCheckUpdateExecute
      end
      object miProductPage: TMenuItem
        Caption = 'Product Page'
        OnClick = miProductPageClick
      end
      object miSurvey: TMenuItem
        Caption = 'Survey'
        OnClick = miSurveyClick
      end
      object miAbout: TMenuItem
        Caption = 'About'
        OnClick = actAboutExecute
      end
    end
  end
  object pmMedia: TPopupMenu
    object miMediaAddToTimeLine: TMenuItem
      Caption = 'Add to timeline'
      OnClick = actAVResourceToTimeLineExecute
    end
    object miMediaRename: TMenuItem
      Caption = 'Rename'
      OnClick = actAVRenameExecute
    end
    object miMediaRemove: TMenuItem
      Caption = 'Remove'
      OnClick = actAVRemoveExecute
    end
    object miMediaProperty: TMenuItem
      Caption = 'Property'
      OnClick = actAVPropertyExecute
    end
    object miMediaAddFiles: TMenuItem
      Caption = 'Add File'
      OnClick = actAddMediaExecute
    end
    object miMediaRemoveAll: TMenuItem
      Caption = 'Remove All'
      OnClick = actRemoveAllResourceExecute
    end
  end
  object THPopMenu: TPopupMenu
    object miEditClip: TMenuItem
      Caption = 'Edit'
      OnClick = actTimeLineEditExecute
    end
    object mitlSplit: TMenuItem
      Caption = 'Split'
      OnClick = actTimelineSplitExecute
    end
    object mitlCut: TMenuItem
      Caption = 'Cut'
      OnClick = actTimelineCutExecute
    end
    object mitlCopy: TMenuItem
      Caption = 'Copy'
      OnClick = actTimelineCopyExecute
    end
    object mitlSpate: TMenuItem
      Caption = 'Paste'
      OnClick = actTimelinePasteExecute
    end
    object mitlDel: TMenuItem
      Caption = 'Delete'
      OnClick = actTimeLineDelExecute
    end
    object miPlayTimLine: TMenuItem
      Caption = 'Play'
    end
    object mitlSepTrans: TMenuItem
      Caption = '-'
    end
    object miDelAllTrans: TMenuItem
      Caption = 'DelAllTrans'
      OnClick = ActDelAllTransExecute
    end
    object mitlLink: TMenuItem
      Caption = 'Link'
      OnClick = actTimelineLinkExecute
    end
    object mitlUnlink: TMenuItem
      Caption = 'Unlink'
      OnClick = actTimelineUnlinkExecute
    end
    object mitlDelSpace: TMenuItem
      Caption = 'Delete gap'
      OnClick = actTimelineDelSpaceExecute
    end
    object mitlattr: TMenuItem
      Caption = 'Properties'
      OnClick = actTimelineAttrExecute
    end
  end
  object ActionList1: TActionList
    object actAddMedia: TAction
      OnExecute = actAddMediaExecute
    end
    object actAVRemove: TAction
      OnExecute = actAVRemoveExecute
    end
    object actAVRename: TAction
      OnExecute = actAVRenameExecute
    end
    object actRemoveAllResource: TAction
      OnExecute = actRemoveAllResourceExecute
    end
    object actAVResourceToTimeLine: TAction
      OnExecute = actAVResourceToTimeLineExecute
    end
    object actShowAVReSourceView: TAction
      OnExecute = actShowAVReSourceViewExecute
    end
    object actShowTransResourceView: TAction
      OnExecute = actShowTransResourceViewExecute
    end
    object actTimelineCopy: TAction
      OnExecute = actTimelineCopyExecute
    end
    object actTimelineCut: TAction
      OnExecute = actTimelineCutExecute
    end
    object actTimelinePaste: TAction
      OnExecute = actTimelinePasteExecute
    end
    object actTimeLineDel: TAction
      OnExecute = actTimeLineDelExecute
    end
    object actTimelineDelSpace: TAction
      OnExecute = actTimelineDelSpaceExecute
    end
    object actTimelineDelAllSpace: TAction
      OnExecute = actTimelineDelAllSpaceExecute
    end
    object actTimelineLink: TAction
      OnExecute = actTimelineLinkExecute
    end
    object actTimelineUnlink: TAction
      OnExecute = actTimelineUnlinkExecute
    end
    object actTimelineSplit: TAction
      OnExecute = actTimelineSplitExecute
    end
    object ActDelAllTrans: TAction
      OnExecute = ActDelAllTransExecute
    end
    object actTransApplyAll: TAction
      OnExecute = actTransApplyAllExecute
    end
    object actTransRandomAll: TAction
      OnExecute = actTransRandomAllExecute
    end
    object actUndo: TAction
      OnExecute = actUndoExecute
    end
    object actRedo: TAction
      OnExecute = actRedoExecute
    end
    object actAbout: TAction
      OnExecute = actAboutExecute
    end
    object actSetting: TAction
      OnExecute = actSettingExecute
    end
    object actCheckUpdate: TAction
      OnExecute = actCheckUpdateExecute
    end
    object actRecentProject: TAction
      OnExecute = actRecentProjectExecute
    end
    object actTimeLineEdit: TAction
      OnExecute = actTimeLineEditExecute
    end
    object actAVProperty: TAction
      OnExecute = actAVPropertyExecute
    end
    object actTimelineAttr: TAction
      OnExecute = actTimelineAttrExecute
    end
    object actExport: TAction
      OnExecute = actExportExecute
    end
    object actPlay: TAction
    end
    object actPause: TAction
    end
    object actStop: TAction
    end
    object actSeek: TAction
    end
    object actPlayTimeline: TAction
    end
    object actTimeLinePlay: TAction
    end
    object actOnSpaceKeyDown: TAction
    end
    object actFullScreen: TAction
    end
    object actMute: TAction
    end
    object actNoMute: TAction
    end
  end
end
