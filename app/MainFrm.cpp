/*
 * Ties the editor's main window together: library, timeline, preview, menus and one undo history.
 * SkinFormCreate builds the helpers and connects them by callbacks, so commands made in the
 * library or on the timeline arrive at KeepCommand and end up in UndoManager. PreviewMode steers
 * much of the rest: 0 works on media, 1 on transitions, 2 on the timeline. Editing actions and
 * undo do nothing while ProjectLoading() holds. Keys pass SkinFormShortCut for the menu's
 * shortcuts and SkinFormKeyDown for the others.
 */
#include "MainFrm.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

#include "AbortFrm.h"
#include "ClipEditCommand.h"
#include "CommandManager.h"
#include "Commands.h"
#include "CommonFun.h"
#include "ErrorInfo.h"
#include "Langs.h"
#include "MediaResource.h"
#include "MediaResourceCommands.h"
#include "MediaResourceMgr.h"
#include "MediaResourceModule.h"
#include "QzButton.h"
#include "QzComCtrls.h"
#include "QzExtCtrls.h"
#include "QzImageView.h"
#include "QzPanel.h"
#include "QzSkinButton.h"
#include "QzSkinEngine.h"
#include "QzTrackBar.h"
#include "SplashFrm.h"
#include "SysConfigs.h"
#include "TimeLineControl.h"
#include "TimelineService.h"
#include "WideFileUtils.h"
#include "actnlist.h"
#include "dialogs.h"
#include "extctrls.h"
#include "menus.h"

// Binds text names to members. The compiler checks the member but not the text, so a renamed
// component or handler needs its string changed by hand.
RW_REGISTER(TMainForm) {
  b.field(L"QzPanel1", &TMainForm::QzPanel1);
  b.field(L"ToolBar1", &TMainForm::ToolBar1);
  b.field(L"lblPlayingFileName", &TMainForm::lblPlayingFileName);
  b.field(L"btnUndo", &TMainForm::btnUndo);
  b.field(L"btnRedo", &TMainForm::btnRedo);
  b.field(L"btnShare", &TMainForm::btnShare);
  b.field(L"btnMediaUp", &TMainForm::btnMediaUp);
  b.field(L"btnMediaDown", &TMainForm::btnMediaDown);
  b.field(L"BtnTransitionsUp", &TMainForm::BtnTransitionsUp);
  b.field(L"BtnTransitionsDown", &TMainForm::BtnTransitionsDown);
  b.field(L"pnlTransitions", &TMainForm::pnlTransitions);
  b.field(L"ivTransitions", &TMainForm::ivTransitions);
  b.field(L"SImageLine", &TMainForm::SImageLine);
  b.field(L"btnTransApplyAll", &TMainForm::btnTransApplyAll);
  b.field(L"btnTransRandomAll", &TMainForm::btnTransRandomAll);
  b.field(L"pnlMedia", &TMainForm::pnlMedia);
  b.field(L"btnAddMedia", &TMainForm::btnAddMedia);
  b.field(L"ivMedia", &TMainForm::ivMedia);
  b.field(L"pnlGettingStart", &TMainForm::pnlGettingStart);
  b.field(L"ImageGettingStart", &TMainForm::ImageGettingStart);
  b.field(L"pnlAudio", &TMainForm::pnlAudio);
  b.field(L"imgAudio", &TMainForm::imgAudio);
  b.field(L"pnlView", &TMainForm::pnlView);
  b.field(L"vtbPlayProgress", &TMainForm::vtbPlayProgress);
  b.field(L"lblPlayedTime", &TMainForm::lblPlayedTime);
  b.field(L"QzLabel2", &TMainForm::QzLabel2);
  b.field(L"lblMovieLength", &TMainForm::lblMovieLength);
  b.field(L"btnPlay", &TMainForm::btnPlay);
  b.field(L"btnPause", &TMainForm::btnPause);
  b.field(L"btnStop", &TMainForm::btnStop);
  b.field(L"btnFullScreen", &TMainForm::btnFullScreen);
  b.field(L"btnMute", &TMainForm::btnMute);
  b.field(L"btnNoMute", &TMainForm::btnNoMute);
  b.field(L"vtbVol", &TMainForm::vtbVol);
  b.field(L"btnSplit", &TMainForm::btnSplit);
  b.field(L"btnEdit", &TMainForm::btnEdit);
  b.field(L"btnRemove", &TMainForm::btnRemove);
  b.field(L"btnRemoveAllGaps", &TMainForm::btnRemoveAllGaps);
  b.field(L"btnNarrow", &TMainForm::btnNarrow);
  b.field(L"vtbZoom", &TMainForm::vtbZoom);
  b.field(L"btnEnlarge", &TMainForm::btnEnlarge);
  b.field(L"FTimeLineControl", &TMainForm::FTimeLineControl);
  b.field(L"mmMain", &TMainForm::mmMain);
  b.field(L"miFile", &TMainForm::miFile);
  b.field(L"miNewProj", &TMainForm::miNewProj);
  b.field(L"miOpenProj", &TMainForm::miOpenProj);
  b.field(L"miSaveProj", &TMainForm::miSaveProj);
  b.field(L"miSaveAsProj", &TMainForm::miSaveAsProj);
  b.field(L"miAddVideo", &TMainForm::miAddVideo);
  b.field(L"miOpenRecentProj", &TMainForm::miOpenRecentProj);
  b.field(L"miOpenRecentProj0", &TMainForm::miOpenRecentProj0);
  b.field(L"miOpenRecentProj1", &TMainForm::miOpenRecentProj1);
  b.field(L"miOpenRecentProj2", &TMainForm::miOpenRecentProj2);
  b.field(L"miOpenRecentProj3", &TMainForm::miOpenRecentProj3);
  b.field(L"miOpenRecentProj4", &TMainForm::miOpenRecentProj4);
  b.field(L"miExit", &TMainForm::miExit);
  b.field(L"miEdit", &TMainForm::miEdit);
  b.field(L"miUndo", &TMainForm::miUndo);
  b.field(L"miRedo", &TMainForm::miRedo);
  b.field(L"miCut", &TMainForm::miCut);
  b.field(L"miCopy", &TMainForm::miCopy);
  b.field(L"miPaste", &TMainForm::miPaste);
  b.field(L"miRemove", &TMainForm::miRemove);
  b.field(L"miRemoveAllGaps", &TMainForm::miRemoveAllGaps);
  b.field(L"TimeLineCut", &TMainForm::TimeLineCut);
  b.field(L"miClipLink", &TMainForm::miClipLink);
  b.field(L"miClipUnLink", &TMainForm::miClipUnLink);
  b.field(L"miSettings", &TMainForm::miSettings);
  b.field(L"miExport", &TMainForm::miExport);
  b.field(L"miiPad", &TMainForm::miiPad);
  b.field(L"miiPhone", &TMainForm::miiPhone);
  b.field(L"miAVI", &TMainForm::miAVI);
  b.field(L"miWMV", &TMainForm::miWMV);
  b.field(L"miHTML5", &TMainForm::miHTML5);
  b.field(L"miOtherDeviceFormat", &TMainForm::miOtherDeviceFormat);
  b.field(L"miOtherVideoFormat", &TMainForm::miOtherVideoFormat);
  b.field(L"miYoutube", &TMainForm::miYoutube);
  b.field(L"miHelpRoot", &TMainForm::miHelpRoot);
  b.field(L"miHelp", &TMainForm::miHelp);
  b.field(L"miOnlineSupport", &TMainForm::miOnlineSupport);
  b.field(L"miCheckForUpdate", &TMainForm::miCheckForUpdate);
  b.field(L"miProductPage", &TMainForm::miProductPage);
  b.field(L"miSurvey", &TMainForm::miSurvey);
  b.field(L"miAbout", &TMainForm::miAbout);
  b.field(L"pmMedia", &TMainForm::pmMedia);
  b.field(L"miMediaAddToTimeLine", &TMainForm::miMediaAddToTimeLine);
  b.field(L"miMediaRename", &TMainForm::miMediaRename);
  b.field(L"miMediaRemove", &TMainForm::miMediaRemove);
  b.field(L"miMediaProperty", &TMainForm::miMediaProperty);
  b.field(L"miMediaAddFiles", &TMainForm::miMediaAddFiles);
  b.field(L"miMediaRemoveAll", &TMainForm::miMediaRemoveAll);
  b.field(L"THPopMenu", &TMainForm::THPopMenu);
  b.field(L"miEditClip", &TMainForm::miEditClip);
  b.field(L"mitlSplit", &TMainForm::mitlSplit);
  b.field(L"mitlCut", &TMainForm::mitlCut);
  b.field(L"mitlCopy", &TMainForm::mitlCopy);
  b.field(L"mitlSpate", &TMainForm::mitlSpate);
  b.field(L"mitlDel", &TMainForm::mitlDel);
  b.field(L"miPlayTimLine", &TMainForm::miPlayTimLine);
  b.field(L"mitlSepTrans", &TMainForm::mitlSepTrans);
  b.field(L"miDelAllTrans", &TMainForm::miDelAllTrans);
  b.field(L"mitlLink", &TMainForm::mitlLink);
  b.field(L"mitlUnlink", &TMainForm::mitlUnlink);
  b.field(L"mitlDelSpace", &TMainForm::mitlDelSpace);
  b.field(L"mitlattr", &TMainForm::mitlattr);
  b.field(L"ActionList1", &TMainForm::ActionList1);
  b.field(L"actAddMedia", &TMainForm::actAddMedia);
  b.field(L"actAVRemove", &TMainForm::actAVRemove);
  b.field(L"actAVRename", &TMainForm::actAVRename);
  b.field(L"actRemoveAllResource", &TMainForm::actRemoveAllResource);
  b.field(L"actAVResourceToTimeLine", &TMainForm::actAVResourceToTimeLine);
  b.field(L"actShowAVReSourceView", &TMainForm::actShowAVReSourceView);
  b.field(L"actShowTransResourceView", &TMainForm::actShowTransResourceView);
  b.field(L"actTimelineCopy", &TMainForm::actTimelineCopy);
  b.field(L"actTimelineCut", &TMainForm::actTimelineCut);
  b.field(L"actTimelinePaste", &TMainForm::actTimelinePaste);
  b.field(L"actTimeLineDel", &TMainForm::actTimeLineDel);
  b.field(L"actTimelineDelSpace", &TMainForm::actTimelineDelSpace);
  b.field(L"actTimelineDelAllSpace", &TMainForm::actTimelineDelAllSpace);
  b.field(L"actTimelineLink", &TMainForm::actTimelineLink);
  b.field(L"actTimelineUnlink", &TMainForm::actTimelineUnlink);
  b.field(L"actTimelineSplit", &TMainForm::actTimelineSplit);
  b.field(L"ActDelAllTrans", &TMainForm::ActDelAllTrans);
  b.field(L"actTransApplyAll", &TMainForm::actTransApplyAll);
  b.field(L"actTransRandomAll", &TMainForm::actTransRandomAll);
  b.field(L"actUndo", &TMainForm::actUndo);
  b.field(L"actRedo", &TMainForm::actRedo);
  b.field(L"actAbout", &TMainForm::actAbout);
  b.field(L"actSetting", &TMainForm::actSetting);
  b.field(L"actCheckUpdate", &TMainForm::actCheckUpdate);
  b.field(L"actRecentProject", &TMainForm::actRecentProject);
  b.field(L"actTimeLineEdit", &TMainForm::actTimeLineEdit);
  b.field(L"actAVProperty", &TMainForm::actAVProperty);
  b.field(L"actTimelineAttr", &TMainForm::actTimelineAttr);
  b.field(L"actExport", &TMainForm::actExport);
  b.field(L"actPlay", &TMainForm::actPlay);
  b.field(L"actPause", &TMainForm::actPause);
  b.field(L"actStop", &TMainForm::actStop);
  b.field(L"actSeek", &TMainForm::actSeek);
  b.field(L"actPlayTimeline", &TMainForm::actPlayTimeline);
  b.field(L"actTimeLinePlay", &TMainForm::actTimeLinePlay);
  b.field(L"actOnSpaceKeyDown", &TMainForm::actOnSpaceKeyDown);
  b.field(L"actFullScreen", &TMainForm::actFullScreen);
  b.field(L"actMute", &TMainForm::actMute);
  b.field(L"actNoMute", &TMainForm::actNoMute);
  // These handlers all take a single TObject*, so one table and one loop can bind them. Handlers
  // with other parameters, such as the custom-draw ones, do not fit the table's pointer type and
  // have calls of their own.
  for (auto [name, handler] : std::initializer_list<std::pair<const wchar_t*, void (TMainForm::*)(TObject*)>>{
           {L"actAddMediaExecute", &TMainForm::actAddMediaExecute},
           {L"actAVRemoveExecute", &TMainForm::actAVRemoveExecute},
           {L"actAVRenameExecute", &TMainForm::actAVRenameExecute},
           {L"actRemoveAllResourceExecute", &TMainForm::actRemoveAllResourceExecute},
           {L"actAVResourceToTimeLineExecute", &TMainForm::actAVResourceToTimeLineExecute},
           {L"pmMediaPopup", &TMainForm::pmMediaPopup},
           {L"actTimelineCopyExecute", &TMainForm::actTimelineCopyExecute},
           {L"actTimelineCutExecute", &TMainForm::actTimelineCutExecute},
           {L"actTimelinePasteExecute", &TMainForm::actTimelinePasteExecute},
           {L"actTimeLineDelExecute", &TMainForm::actTimeLineDelExecute},
           {L"actTimelineDelSpaceExecute", &TMainForm::actTimelineDelSpaceExecute},
           {L"actTimelineDelAllSpaceExecute", &TMainForm::actTimelineDelAllSpaceExecute},
           {L"actTimelineLinkExecute", &TMainForm::actTimelineLinkExecute},
           {L"actTimelineUnlinkExecute", &TMainForm::actTimelineUnlinkExecute},
           {L"actTimelineSplitExecute", &TMainForm::actTimelineSplitExecute},
           {L"ActDelAllTransExecute", &TMainForm::ActDelAllTransExecute},
           {L"btnSplitClick", &TMainForm::btnSplitClick},
           {L"btnRemoveClick", &TMainForm::btnRemoveClick},
           {L"btnRemoveAllGapsClick", &TMainForm::btnRemoveAllGapsClick},
           {L"actTransApplyAllExecute", &TMainForm::actTransApplyAllExecute},
           {L"actTransRandomAllExecute", &TMainForm::actTransRandomAllExecute},
           {L"btnEnlargeClick", &TMainForm::btnEnlargeClick},
           {L"btnNarrowClick", &TMainForm::btnNarrowClick},
           {L"vtbZoomChanging", &TMainForm::vtbZoomChanging},
           {L"THPopMenuPopup", &TMainForm::THPopMenuPopup}})
    b.method(name, handler);
  b.method(L"ToolBar1AdvancedCustomDraw", &TMainForm::ToolBar1AdvancedCustomDraw);
  b.method(L"tbMenuCustomDraw", &TMainForm::tbMenuCustomDraw);
  b.method(L"tbMenuCustomDrawButton", &TMainForm::tbMenuCustomDrawButton);
  b.message(WM_NCHITTEST, &TMainForm::WMNCHitTest2);
  b.message(WM_SIZE, &TMainForm::WMSize2);
  b.method(L"actShowAVReSourceViewExecute", &TMainForm::actShowAVReSourceViewExecute);
  b.method(L"actShowTransResourceViewExecute", &TMainForm::actShowTransResourceViewExecute);
  b.method(L"SkinFormKeyDown", &TMainForm::SkinFormKeyDown);
  b.method(L"SkinFormResize", &TMainForm::SkinFormResize);
  b.message(WM_DROPFILES, &TMainForm::WMDropFiles);
  b.method(L"SkinFormCreate", &TMainForm::SkinFormCreate);
  b.method(L"SkinFormShow", &TMainForm::SkinFormShow);
  b.method(L"SkinFormDestroy", &TMainForm::SkinFormDestroy);
  b.method(L"SkinFormCloseQuery", &TMainForm::SkinFormCloseQuery);
  b.method(L"miNewProjClick", &TMainForm::miNewProjClick);
  b.method(L"miOpenProjClick", &TMainForm::miOpenProjClick);
  b.method(L"miSaveProjClick", &TMainForm::miSaveProjClick);
  b.method(L"miSaveAsProjClick", &TMainForm::miSaveAsProjClick);
  b.method(L"actRecentProjectExecute", &TMainForm::actRecentProjectExecute);
  b.method(L"miExitClick", &TMainForm::miExitClick);
  b.method(L"actUndoExecute", &TMainForm::actUndoExecute);
  b.method(L"actRedoExecute", &TMainForm::actRedoExecute);
  b.method(L"actSettingExecute", &TMainForm::actSettingExecute);
  b.method(L"actCheckUpdateExecute", &TMainForm::actCheckUpdateExecute);
  b.method(L"actAboutExecute", &TMainForm::actAboutExecute);
  b.method(L"ToolBar1AdvancedCustomDrawButton", &TMainForm::ToolBar1AdvancedCustomDrawButton);
  b.method(L"ExportItemClick", &TMainForm::ExportItemClick);
  rwFillPreview(b);
  rwFillExport(b);
  rwFillClip(b);
}

void TMainForm::Loaded() { inherited::Loaded(); }

void TMainForm::ToolBar1AdvancedCustomDraw(TToolBar*, const TRect&, TCustomDrawStage, bool& DefaultDraw) {
  // The bar itself is left to the default painting; only its buttons are drawn by hand, in
  // ToolBar1AdvancedCustomDrawButton.
  DefaultDraw = true;
}

void TMainForm::tbMenuCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                 bool& DefaultDraw) {
  ToolBar1AdvancedCustomDraw(Sender, ARect, Stage, DefaultDraw);
}

void TMainForm::tbMenuCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                                       TCustomDrawStage Stage, TTBCustomDrawFlags& Flags, bool& DefaultDraw) {
  ToolBar1AdvancedCustomDrawButton(Sender, Button, State, Stage, Flags, DefaultDraw);
}

void TMainForm::SizeMenuButtons() {
  // Captions are drawn at each button's left: a button narrower than its caption lets the
  // next caption run into it.
  if (!ToolBar1) return;
  // The screen's context is enough, since text is only measured here. The toolbar's font has to be
  // selected first, or the widths would be those of the context's default font.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, ToolBar1->Font()->Handle());
  int width = 0;
  for (int i = 0; i < ToolBar1->ButtonCount(); ++i) {
    TToolButton* b = ToolBar1->Buttons(i);
    // Buttons without a menu item get no caption from the custom drawing, so they do not count for
    // the width.
    if (!b->MenuItem()) continue;
    UnicodeString text = b->MenuItem()->Caption();
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    width = std::max(width, int(size.cx) + 10);
  }
  // The old font goes back before the context is released, so the toolbar's font handle is not
  // left selected in it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // All buttons share one width: the widest caption plus 10 pixels, but no less than 45. Captions
  // of 28, 52 and 40 pixels give 62; if the widest is 30, the sum is 40 and 45 is used.
  ToolBar1->SetButtonWidth(std::max(45, width));
}

void TMainForm::ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState,
                                                 TCustomDrawStage Stage, TTBCustomDrawFlags&, bool& DefaultDraw) {
  // The drawing is done once, before the default painting; calls for other stages leave
  // DefaultDraw as it came.
  if (Stage != cdPrePaint) return;
  // Set before the test below, so a button without a menu item is not drawn by the default
  // painting either.
  DefaultDraw = false;
  if (!Button || !Button->MenuItem()) return;
  TCanvas* c = Sender->Canvas();
  c->SetFont(Sender->Font());
  c->Font()->SetColor(clWhite);
  HDC dc = c->Handle();
  // Keeps the text from painting a background box over the bar.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  TRect r = Button->BoundsRect();
  UnicodeString text = Button->MenuItem()->Caption();
  TextOutW(dc, r.left, r.top + 3, text.c_str(), int(text.size()));
}

void TMainForm::SkinFormCreate(TObject*) {
  FixChildFonts(this);
  // Without this call Windows sends no WM_DROPFILES, and WMDropFiles would not run.
  DragAcceptFiles(Handle(), TRUE);
  RecentList = Create<TStringList>();
  InstallAppHooks();
  SetDoubleBuffered(true);
  if (QzPanel1) QzPanel1->SetDoubleBuffered(false);
  PreviewMode = 0;
  TranslateForm(this);
  InitMainWindow();
  // Made before the library module and the timeline get their callbacks, because KeepCommand and
  // the group methods use it without a null test.
  UndoManager = Create<TCommandManager>();
  UndoManager->SetUndoLimit(10000);
  CreatePreviewPlayer();
  MediaModule = Create<TMediaResourceModule>(ivMedia, ivTransitions);
  MediaModule->SetThumbnailFolder(ThumbnailDir);
  // The library and the timeline get the same three undo callbacks. A group begun by either
  // therefore collects its commands in the one history and comes back as one step.
  MediaModule->OnBeginGroup = Bind(this, &TMainForm::BeginCommandGroup);
  MediaModule->OnEndGroup = Bind(this, &TMainForm::EndCommandGroup);
  MediaModule->OnCommand = Bind(this, &TMainForm::KeepCommand);
  MediaModule->OnImportStart = Bind(this, &TMainForm::ImportStart);
  MediaModule->OnImportProgress = Bind(this, &TMainForm::ImportProgress);
  MediaModule->OnImportDone = Bind(this, &TMainForm::ImportDone);
  MediaModule->OnItemCaption = Bind(this, &TMainForm::MediaItemCaptionChanged);
  auto* service = Create<TTimeLineService>();
  // This reference holds the service for the window's lifetime. The raw pointer serves just to set
  // the callback on the class; later code goes through TimelineService().
  TimelineServiceRef = TIntf<ITLService>(service);
  service->SetOnShowErrorInfo(Bind(this, &TMainForm::ShowServiceErrorInfo));
  FTimeLineControl->SetTLService(TimelineServiceRef.Get());
  BindTimelinePreview();
  FTimeLineControl->SetOnDragQuery(Bind(this, &TMainForm::TimelineDragQuery));
  FTimeLineControl->SetOnBeginGroup(Bind(this, &TMainForm::BeginCommandGroup));
  FTimeLineControl->SetOnEndGroup(Bind(this, &TMainForm::EndCommandGroup));
  FTimeLineControl->SetOnCommand(Bind(this, &TMainForm::KeepCommand));
  // The menus of the library and the timeline open from their context-menu requests.
  FTimeLineControl->OnContextPopup = Bind(this, &TMainForm::ContextPopup);
  // Both controls share one handler, which picks the menu by Sender.
  ivMedia->OnContextPopup = Bind(this, &TMainForm::ContextPopup);
  pmMedia->OnPopup = Bind(this, &TMainForm::pmMediaPopup);
  THPopMenu->OnPopup = Bind(this, &TMainForm::THPopMenuPopup);
  FTimeLineControl->SetOnClipDblClick(Bind(this, &TMainForm::ClipDblClick));
  // Takes the starting zoom from the track bar, so the bar and the timeline agree before the first
  // change.
  FTimeLineControl->SetZoom(vtbZoom->Position());
  FTimeLineControl->SetHeadSkinName(L"TLHeadSkin");
  FTimeLineControl->SetRulerSkinName(L"TLRulerSkin");
  FTimeLineControl->SetTracksSkinName(L"TLTracksSkin");

  ivMedia->SetColor(TColor(0x231710));
  ivTransitions->SetColor(TColor(0x231710));
  OnKeyDown = Bind(this, &TMainForm::SkinFormKeyDown);
  OnShortCut = Bind(this, &TMainForm::SkinFormShortCut);
  OnResize = Bind(this, &TMainForm::SkinFormResize);
  // Has to come after TranslateForm, because the width is measured from the translated captions.
  SizeMenuButtons();
  UpdateGettingStart();
  WideString empty;
  // Taken while the timeline is still empty, so the text describes a project without content. When
  // SaveProject fails, FEmptyProjectText is left as it was.
  if (TimelineServiceRef->SaveProject(empty)) FEmptyProjectText = empty;
  // Dialogs and questions are reached through function members rather than called directly, so
  // they can be replaced by others with the same signature. The lambdas capture this and must not
  // outlive the window.
  ChooseOpenName = [this](UnicodeString& Name) { return RunFileDialog(false, Name); };
  ChooseSaveName = [this](UnicodeString& Name) { return RunFileDialog(true, Name); };
  ChooseMediaFiles = [this](TStrings* Files) { return RunMediaDialog(Files); };
  Ask = [this](const UnicodeString& Text, UINT Flags) {
    // Before the window has a handle the box is shown without an owner.
    return MessageBoxW(HandleAllocated() ? Handle() : nullptr, Text.c_str(), GetLangString(L"INF_INFO").c_str(), Flags);
  };
  UpdateUndoButtons();
}

namespace {
// A picture of the skin folder, when there is one; a damaged file leaves the built-in one.
void LoadSkinPicture(TImage* Image, const wchar_t* FileName) {
  // Without a skin engine there is no folder to look in, and the image keeps what it has.
  if (!SkinEngine || !Image) return;
  UnicodeString picture = WideIncludeTrailingBackslash(SkinEngine->GetSkinFolder()) + FileName;
  if (!WideFileExists(picture)) return;
  try {
    Image->Picture()->LoadFromFile(picture);
  } catch (const Exception&) {}
}
}  // namespace

void TMainForm::InitMainWindow() {
  ivMedia->OnItemFocusChanged = TNotifyEvent();
  ivTransitions->OnItemFocusChanged = TNotifyEvent();
  PreviewControlsOff();
  SetCaption(Config.ReadStringW(L"Product", L"ProductName", L""));
  lblPlayingFileName->SetCaption(L"");
  // The views follow their pages' size.
  ivMedia->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  ivTransitions->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  pnlGettingStart->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  ImageGettingStart->SetAlign(alClient);
  imgAudio->SetAlign(alClient);
  ivMedia->SetImageItemWidth(96);
  ivMedia->SetImageItemHeight(93);
  ivTransitions->SetImageItemWidth(78);
  ivTransitions->SetImageItemHeight(78);
  LoadRecentProjects();
  // Keeps the bare product title as it stands before SetProjectFile is called.
  BaseTitle = Caption();
  SetProjectFile(UntitledProject);
  pnlAudio->SendToBack();
  LoadSkinPicture(imgAudio, L"AudioBG.png");
  DrawGettingStart();
  LoadSkinPicture(ImageGettingStart, L"GettingStart.png");
  // The menu's shortcuts; the window's shortcut handler runs each once.
  struct {
    TMenuItem* Item;
    WORD Key;
  } keys[] = {{miNewProj, 'N'}, {miOpenProj, 'O'}, {miSaveProj, 'S'}, {miExit, 'Q'}, {miUndo, 'Z'},
              {miRedo, 'Y'},    {miCut, 'X'},      {miCopy, 'C'},     {miPaste, 'V'}};
  // The table's keys all get Ctrl. Delete is set apart below because it has no modifier, and
  // SkinFormShortCut takes it away from the menu while PreviewMode is 0.
  for (auto& k : keys) k.Item->SetShortCut(ShortCut(k.Key, TShiftState{ssCtrl}));
  miRemove->SetShortCut(ShortCut(VK_DELETE, TShiftState{}));
  // Changes a copy of the present constraints, so the limits not named here survive.
  // ApplyCompactLayout may lower both minimums again.
  TSizeConstraints c = Constraints();
  c.MinWidth = 900;
  c.MinHeight = 650;
  SetConstraints(c);
  // Goes before ApplyCompactLayout, which pins the controls for its own moves and then puts these
  // anchors back.
  SetLayoutAnchors(false);
  ApplyCompactLayout();
  pnlMedia->BringToFront();
  // Of each pair of twin buttons one is shown and the other hidden. For the two page pairs this is
  // the state that ShowMediaView also sets, so a change here has to be made there as well.
  btnMute->SetVisible(true);
  btnMediaUp->SetVisible(true);
  BtnTransitionsDown->SetVisible(true);
  btnNoMute->SetVisible(false);
  btnMediaDown->SetVisible(false);
  BtnTransitionsUp->SetVisible(false);
}

std::vector<std::pair<TControl*, TAnchors>> TMainForm::LayoutAnchors() {
  // The library keeps its width, the player and the timeline take what the window grows by;
  // the player's controls ride with the player's bottom, the timeline's tools with its top.
  const TAnchors topLeft{akLeft, akTop}, topRight{akTop, akRight}, topWide{akLeft, akTop, akRight},
      tall{akLeft, akTop, akBottom}, all{akLeft, akTop, akRight, akBottom}, bottomLeft{akLeft, akBottom},
      bottomRight{akRight, akBottom}, bottomWide{akLeft, akRight, akBottom};
  // Opposite anchors stretch a control, a single one moves it. When the window grows 100 pixels
  // wider, pnlView gets 100 wider, btnUndo moves 100 to the right and pnlMedia stays as it is. A
  // control not listed keeps the anchors it already has, in SetLayoutAnchors too.
  return {{lblPlayingFileName, topWide},
          {btnUndo, topRight},
          {btnRedo, topRight},
          {btnShare, topRight},
          {btnMediaUp, topLeft},
          {btnMediaDown, topLeft},
          {BtnTransitionsUp, topLeft},
          {BtnTransitionsDown, topLeft},
          {pnlMedia, tall},
          {pnlTransitions, tall},
          {pnlView, all},
          {pnlAudio, all},
          {vtbPlayProgress, bottomWide},
          {btnPlay, bottomLeft},
          {btnPause, bottomLeft},
          {btnStop, bottomLeft},
          {btnFullScreen, bottomLeft},
          {btnMute, bottomRight},
          {btnNoMute, bottomRight},
          {vtbVol, bottomRight},
          {lblPlayedTime, bottomRight},
          {QzLabel2, bottomRight},
          {lblMovieLength, bottomRight},
          {btnSplit, bottomLeft},
          {btnEdit, bottomLeft},
          {btnRemove, bottomLeft},
          {btnRemoveAllGaps, bottomLeft},
          {btnNarrow, bottomRight},
          {vtbZoom, bottomRight},
          {btnEnlarge, bottomRight},
          {FTimeLineControl, bottomWide}};
}

// Fixed pins the listed controls to the top left, so that resizing the window leaves them where
// they are; otherwise they get their own anchors from the table.
void TMainForm::SetLayoutAnchors(bool Fixed) {
  for (auto& [control, anchors] : LayoutAnchors())
    control->SetAnchors(Fixed ? TAnchors{akLeft, akTop} : anchors);
}

void TMainForm::DrawGettingStart() {
  // The built-in picture: a dashed drop zone with the hint; the skin folder's picture
  // replaces it. Its key colour lets the page's skin show through.
  const UnicodeString hint = GetLangString(L"MainForm_GettingStart");
  // Without a hint text nothing is drawn, and the image keeps its present picture.
  if (hint.empty()) return;
  const int w = 300, h = 120;
  TBitmap* b = ImageGettingStart->Picture()->Bitmap();
  b->SetSize(w, h);
  TCanvas* c = b->Canvas();
  const TColor key = TColor(RGB(255, 0, 255));
  // The whole bitmap starts in the key colour; what the outline and the text do not cover stays
  // transparent.
  c->Brush()->SetColor(key);
  c->FillRect(TRect{0, 0, w, h});
  b->SetTransparentColor(key);
  b->SetTransparentMode(tmFixed);
  HDC dc = c->Handle();
  LOGBRUSH lb{BS_SOLID, RGB(0x8A, 0x91, 0x99), 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH, 1, &lb, 0, nullptr);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // RoundRect fills its inside with the current brush. The null brush leaves the key colour there,
  // so only the outline is drawn.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, 1, 1, w - 1, h - 1, 12, 12);
  // Pen and brush are deselected before the pen is deleted, since GDI objects must not be deleted
  // while selected. The null brush is a stock object and needs no deletion.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  // Smoothed edges would blend into the key colour.
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
  HGDIOBJ oldFont = SelectObject(dc, font);
  // Puts the old font back first and deletes the new one after it, on each way out of the method.
  auto fontBack = ScopeExit([&] {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  });
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0xC8, 0xCD, 0xD2));
  RECT r{16, 16, w - 16, h - 16};
  RECT m = r;
  // DT_CALCRECT only measures and draws nothing. DrawTextW centres vertically for single lines
  // only, so the height of wrapped text has to be found this way; the measured copy m leaves r
  // untouched.
  DrawTextW(dc, hint.c_str(), int(hint.size()), &m, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  // Half of the free height goes above the text. The area runs from 16 to 104, which is 88 high;
  // text 28 high gives dy = 30, so drawing starts at 46.
  const int dy = ((r.bottom - r.top) - (m.bottom - m.top)) / 2;
  r.top += dy;
  DrawTextW(dc, hint.c_str(), int(hint.size()), &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  ImageGettingStart->SetTransparent(true);
}

void TMainForm::ApplyCompactLayout() {
  // The hook, when set, supplies the width in place of the real screen's.
  int screen = MainFormHooks.ScreenWidth ? MainFormHooks.ScreenWidth() : GetSystemMetrics(SM_CXSCREEN);
  // Only a width of exactly 800 gets the compact layout; other widths, smaller ones included, keep
  // the designed one.
  if (screen != 800) return;
  TSizeConstraints c = Constraints();
  // The minimums have to go down before SetBounds below, or the 900 by 650 set in InitMainWindow
  // would keep the window from becoming 800 by 570.
  c.MinWidth = 800;
  c.MinHeight = 570;
  SetConstraints(c);
  // The moves below are from the designed places: nothing follows the window meanwhile.
  SetLayoutAnchors(true);
  // On leaving, the controls follow the window again, now measured from their new places.
  auto anchors = ScopeExit([&] { SetLayoutAnchors(false); });
  SetBounds(Left(), Top(), 800, 570);
  // The values are differences to the present bounds, so running these moves a second time would
  // shift everything again. A call such as (-10, 0, -170) means 10 to the left, same top, 170
  // narrower.
  auto move = [](TControl* C, int DLeft, int DTop, int DWidth = 0, int DHeight = 0) {
    C->SetBounds(C->Left() + DLeft, C->Top() + DTop, C->Width() + DWidth, C->Height() + DHeight);
  };
  move(lblPlayingFileName, -10, 0, -170);
  move(btnMediaUp, 0, -40);
  // The hidden twin takes the top of the visible one, so swapping the two does not make the button
  // jump.
  btnMediaDown->SetTop(btnMediaUp->Top());
  move(BtnTransitionsDown, 0, -60);
  BtnTransitionsUp->SetTop(BtnTransitionsDown->Top());
  move(pnlMedia, 0, 0, 0, -60);
  pnlTransitions->SetHeight(pnlMedia->Height());
  move(pnlView, 10, 0, -200, -60);
  // The audio picture lies exactly over the player panel, so it takes the finished bounds;
  // SkinFormResize keeps them equal later.
  pnlAudio->SetBoundsRect(pnlView->BoundsRect());
  for (TControl* b :
       {static_cast<TControl*>(btnUndo), static_cast<TControl*>(btnRedo), static_cast<TControl*>(btnShare)})
    move(b, -180, 0);
  move(vtbPlayProgress, 0, -60, -180);
  for (TControl* l : {lblPlayedTime, QzLabel2, lblMovieLength}) move(l, -180, -60);
  move(btnPlay, -15, -60);
  move(btnPause, -15, -60);
  move(btnStop, -20, -60);
  move(btnFullScreen, -26, -60);
  move(btnMute, -115, -62);
  move(btnNoMute, -115, -62);
  move(vtbVol, -123, -61, -42);
  for (TControl* b : {btnSplit, btnEdit, btnRemove, btnRemoveAllGaps}) move(b, 0, -60);
  move(btnNarrow, -180, -60);
  move(btnEnlarge, -175, -60);
  move(vtbZoom, -180, -61, 5);
  // Up by 60, down to the window's bottom.
  move(FTimeLineControl, 0, -60, -180);
  // The height is what remains down to a margin of 2 pixels: a client height of 540 and a top of
  // 350 give 188. The lower bound of 0 prevents a negative height.
  FTimeLineControl->SetHeight(std::max(0, ClientHeight() - FTimeLineControl->Top() - 2));
}

void TMainForm::WMNCHitTest2(TMessage& Message) {
  // The halves are signed, since screens to the left of or above the primary one have negative
  // coordinates. 0xFFF6 has to become -10, not 65526.
  int x = int16_t(LOWORD(Message.LParam)), y = int16_t(HIWORD(Message.LParam));
  // Makes the last 20 pixels at the lower right a sizing corner. With Left 100 and Width 900 it
  // covers x from 980 to 999. A maximized window answers HTNOWHERE there, so it cannot be sized by
  // the corner.
  if (x > Left() + Width() - 21 && y > Top() + Height() - 21) {
    Message.Result = IsZoomed(Handle()) ? HTNOWHERE : HTBOTTOMRIGHT;
    return;
  }
  RW_INHERITED(Message);
}

void TMainForm::WMSize2(TMessage& Message) {
  RW_INHERITED(Message);
  // Runs after the inherited handling, so the window already has its new size when the preview is
  // fitted.
  ResizePreviewView();
}

bool TMainForm::RunFileDialog(bool Save, UnicodeString& FileName) {
  TOpenDialog* dialog = Save ? Create<TSaveDialog>(this) : Create<TOpenDialog>(this);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->Filter = GetLangString(L"VF_ProjectFileFilter");
  // Stands in when the language has no filter text, so the dialog still offers project files.
  if (dialog->Filter.empty()) dialog->Filter = L"Project files (*.rwsp)|*.rwsp";
  if (Save) {
    dialog->DefaultExt = L"rwsp";
    // Saving starts from the name passed in, while opening ignores that name and insists on a path
    // and file that exist.
    dialog->FileName = FileName;
  } else {
    dialog->Options.Include(ofPathMustExist);
    dialog->Options.Include(ofFileMustExist);
  }
  // Cancelling leaves FileName as the caller passed it.
  if (!dialog->Execute(Handle())) return false;
  FileName = dialog->Files()->Count() > 0 ? dialog->Files()->Strings(0) : dialog->FileName;
  return true;
}

TTimeLineService* TMainForm::TimelineService() const {
  // The downcast relies on SkinFormCreate, which puts a TTimeLineService into this reference.
  return static_cast<TTimeLineService*>(TimelineServiceRef.Get());
}

// ---- undo bookkeeping

void TMainForm::KeepCommand(TBaseCommand* Command) {
  if (!Command) return;
  // The manager takes the command over: callers free a command themselves only when it failed to
  // execute and was not handed in here.
  UndoManager->AddCommand(Command);
  UpdateUndoButtons();
  UpdateGettingStart();
}

void TMainForm::UpdateGettingStart() {
  // The start page is shown exactly while the library view has no items, so this has to run after
  // changes to the library.
  if (pnlGettingStart && ivMedia) pnlGettingStart->SetVisible(ivMedia->Items().empty());
}

namespace {
// The newest step of a manager when it is itself a group, else null.
TCommandManager* GroupOf(TBaseCommand* Step) { return dynamic_cast<TCommandManager*>(Step); }
}  // namespace

// True when the next undo takes back an import that accounts for the whole library. After three
// files were added as one group to an empty library, the group counts 3 steps against 3 items.
// With five items present, 3 is too few and the start page stays hidden. Only the group's newest
// command is tested for its type.
bool TMainForm::UndoRevealsGettingStart() {
  TCommandManager* group = GroupOf(UndoManager->PeekUndo());
  return group && dynamic_cast<TAddAVResourceCommand*>(group->PeekUndo()) &&
         group->GetUndoCount() >= int(ivMedia->Items().size());
}

bool TMainForm::RedoRevealsGettingStart() {
  // The mirror case: redoing a deletion group with at least as many steps as there are items will
  // empty the library.
  TCommandManager* group = GroupOf(UndoManager->PeekRedo());
  return group && dynamic_cast<TDeleteAVResourceCommand*>(group->PeekRedo()) &&
         group->GetRedoCount() >= int(ivMedia->Items().size());
}

void TMainForm::BeginCommandGroup(TObject*) { UndoManager->BeginGroup(); }

void TMainForm::EndCommandGroup(TObject*) {
  // The group is closed first, so that the buttons reflect the finished step.
  UndoManager->EndGroup();
  UpdateUndoButtons();
  UpdateGettingStart();
}

void TMainForm::ClearUndo() {
  UndoManager->Clear();
  UpdateUndoButtons();
}

// The tests for null let this run before the manager exists; the commands then show as disabled.
void TMainForm::UpdateUndoButtons() {
  if (btnUndo) btnUndo->SetEnabled(UndoManager && UndoManager->CanUndo());
  if (btnRedo) btnRedo->SetEnabled(UndoManager && UndoManager->CanRedo());
  if (miUndo) miUndo->SetEnabled(UndoManager && UndoManager->CanUndo());
  if (miRedo) miRedo->SetEnabled(UndoManager && UndoManager->CanRedo());
}

bool TMainForm::UndoTouchesTimeline() {
  TBaseCommand* step = UndoManager->PeekUndo();
  // For a group its newest inner command stands for the whole. An empty history gives a null step,
  // which both casts below turn into false.
  if (auto* group = GroupOf(step)) step = group->PeekUndo();
  return dynamic_cast<TTLBaseCommand*>(step) || dynamic_cast<TClipEditBaseCommand*>(step);
}

bool TMainForm::RedoTouchesTimeline() {
  TBaseCommand* step = UndoManager->PeekRedo();
  if (auto* group = GroupOf(step)) step = group->PeekRedo();
  return dynamic_cast<TTLBaseCommand*>(step) || dynamic_cast<TClipEditBaseCommand*>(step);
}

void TMainForm::UndoRedo(bool Redo) {
  // With a group still open the history holds an unfinished step, so nothing is replayed until
  // EndCommandGroup has run.
  if (ProjectLoading() || UndoManager->InGroup() || PreviewFullScreen()) return;
  if (Redo ? !UndoManager->CanRedo() : !UndoManager->CanUndo()) return;
  // A step outside the timeline stops the preview, unless the timeline itself is being previewed;
  // in that mode the frame is refreshed after the step instead.
  if (!(Redo ? RedoTouchesTimeline() : UndoTouchesTimeline()) && PreviewMode != 2) StopPreview();
  if (PreviewMode == 2 && FTimeLineControl->CanFocus()) FTimeLineControl->SetFocus();
  // Has to be decided before the replay, while the step is still the one that the peek returns. It
  // brings up the start page ahead of the removal; UpdateGettingStart settles the final state
  // below.
  if (Redo ? RedoRevealsGettingStart() : UndoRevealsGettingStart()) pnlGettingStart->SetVisible(true);
  {
    // A step that refused or raised part-way must not leave the please-wait window up.
    auto replayEnded = ScopeExit([this] { MediaModule->EndReplay(); });
    if (Redo)
      UndoManager->Redo();
    else
      UndoManager->Undo();
  }
  // The inner block has ended by now, so EndReplay has run before the preview frame is drawn
  // again.
  if (PreviewMode == 2) RefreshPreviewFrame();
  UpdateUndoButtons();
  UpdateGettingStart();
  UpdatePlayingName();
}

void TMainForm::actUndoExecute(TObject*) { UndoRedo(false); }
void TMainForm::actRedoExecute(TObject*) { UndoRedo(true); }

// ---- the library

void TMainForm::ShowMediaView() {
  // The pages lie on top of each other, so changing pages is a matter of stacking order. Unlike
  // the two view actions, this switch is not recorded for undo.
  pnlMedia->BringToFront();
  if (pnlMedia->CanFocus()) pnlMedia->SetFocus();
  btnMediaDown->SetVisible(false);
  BtnTransitionsUp->SetVisible(false);
  btnMediaUp->SetVisible(true);
  BtnTransitionsDown->SetVisible(true);
}

void TMainForm::AddMediaFiles(TStrings* Files) {
  if (Files && Files->Count() > 0) MediaModule->AddFiles(Files);
}

// Changing pages is itself a command, so undo brings the former page back. The action for the
// transitions passes the same six controls with the pages and the button pairs swapped.
void TMainForm::actShowAVReSourceViewExecute(TObject*) {
  auto* c = Create<TSwitchViewCommand>(pnlMedia, pnlTransitions, BtnTransitionsUp, BtnTransitionsDown,
                                       btnMediaUp, btnMediaDown);
  // A command that did nothing stays out of the history and is freed here, because KeepCommand
  // never received it.
  if (c->Execute()) KeepCommand(c);
  else Free(c);
}

void TMainForm::actShowTransResourceViewExecute(TObject*) {
  auto* c = Create<TSwitchViewCommand>(pnlTransitions, pnlMedia, btnMediaUp, btnMediaDown, BtnTransitionsUp,
                                       BtnTransitionsDown);
  if (c->Execute()) KeepCommand(c);
  else Free(c);
}

void TMainForm::WMDropFiles(TMessage& Message) {
  auto drop = HDROP(Message.WParam);
  Message.Result = 0;
  TStringList files;
  // Windows allocated the drop data, and DragFinish frees it on each way out, including the
  // refusal on the next line.
  auto release = ScopeExit([&] { DragFinish(drop); });
  if (ProjectLoading() || ShowProgressWindow || BusyWindowOpen()) return;
  // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
  UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    // A null buffer yields the length without the terminating zero. A name of 8 characters needs a
    // buffer of 9, which is cut back to 8 after the copy.
    UINT len = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(len + 1, L'\0');
    DragQueryFileW(drop, i, name.data(), len + 1);
    name.resize(len);
    // Projects of the older format are not media.
    if (AnsiSameText(WideExtractFileExt(name.c_str()), L".rwprj")) continue;
    files.Add(name.c_str());
  }
  // When nothing but skipped projects was dropped, the page does not change.
  if (files.Count() == 0) return;
  ShowMediaView();
  AddMediaFiles(&files);
}

bool TMainForm::EditHasFocus() {
  // A rename in the library is recognised by asking the view itself, without looking at window
  // classes.
  if (ivMedia && ivMedia->IsEditing()) return true;
  wchar_t cls[32] = {};
  // GetFocus knows only windows of the calling thread's input queue, so an edit in another program
  // gives null here and counts as no edit.
  HWND focus = GetFocus();
  return focus && GetClassNameW(focus, cls, 31) && (_wcsicmp(cls, L"Edit") == 0 || _wcsicmp(cls, L"RichEdit20W") == 0);
}

void TMainForm::SkinFormShortCut(TWMKey& Message, bool& Handled) {
  // An edit keeps its own keys (Ctrl+V, Delete ...); full screen takes only Escape and Space,
  // which the key handler runs.
  if (ProjectLoading() || EditHasFocus() || PreviewFullScreen()) return;
  TShortCut sc = ShortCutFromMessage(Message);
  if (sc == ShortCut(VK_DELETE, TShiftState{}) && PreviewMode == 0) {
    // Delete removes what was chosen last: media in media mode, else the timeline's selection.
    Handled = true;
    actAVRemoveExecute(nullptr);
    return;
  }
  // Handled is set only for a key that the menu knows; others go on to SkinFormKeyDown.
  if (mmMain->IsShortCut(Message)) Handled = true;
}

void TMainForm::SkinFormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  // Keys belong to the edit that has the focus (a rename, a field of a dialog); a load in
  // progress takes none. The menu's shortcuts ran already (SkinFormShortCut), once.
  if (ProjectLoading() || EditHasFocus()) return;
  // The key is copied first, because setting Key to 0 is how it is marked as used.
  WORD key = Key;
  if (PreviewFullScreen()) {
    // In full screen all keys are swallowed, also those that do nothing, so none reaches the
    // hidden controls.
    Key = 0;
    if (key == VK_ESCAPE)
      LeavePreviewFullScreen();
    else if (key == VK_SPACE)
      PreviewSpaceKey();
    return;
  }
  // These codes belong to the numeric keypad. The plus and minus of the main keyboard have other
  // codes and are not taken here.
  if (Shift.Contains(ssCtrl) && (key == VK_ADD || key == VK_SUBTRACT)) {
    Key = 0;
    if (key == VK_ADD)
      btnEnlargeClick(nullptr);
    else
      btnNarrowClick(nullptr);
    return;
  }
  switch (key) {
    case VK_ESCAPE: LeavePreviewFullScreen(); break;
    case VK_SPACE:
      Key = 0;
      PreviewSpaceKey();
      break;
    case VK_F2:
      Key = 0;
      // The menu's state is otherwise refreshed when it pops up. Refreshing it here lets the
      // rename item answer whether a rename is possible now: one medium selected, and its file
      // present.
      UpdateMediaMenu();
      if (miMediaRename->Enabled() && miMediaRename->Visible()) actAVRenameExecute(nullptr);
      break;
    case VK_F1:
      Key = 0;
      OpenHelp();
      break;
  }
}

void TMainForm::SkinFormResize(TObject*) {
  // Both overlays copy the bounds of the control they cover: the audio picture those of the player
  // panel, the start page those of the library view.
  if (pnlAudio && pnlView) pnlAudio->SetBoundsRect(pnlView->BoundsRect());
  if (pnlGettingStart && ivMedia) pnlGettingStart->SetBoundsRect(ivMedia->BoundsRect());
}

// ---- menu items without a project

TMainFormHooks MainFormHooks;

void TMainForm::actSettingExecute(TObject*) {
  // An unset hook makes the menu item do nothing.
  if (MainFormHooks.Settings) MainFormHooks.Settings(this);
}

void TMainForm::actCheckUpdateExecute(TObject*) {
  if (MainFormHooks.CheckUpdate) MainFormHooks.CheckUpdate();
}

void TMainForm::actAboutExecute(TObject*) { ShowAboutBox(this); }

void TMainForm::ShowServiceErrorInfo(TObject*, TStringList* Lines, const UnicodeString& TitleKey) {
  // An empty list opens no window.
  if (Lines && Lines->Count() > 0) ShowErrorInfo(this, Lines, TitleKey);
}

// ---- the library's actions

bool TMainForm::RunMediaDialog(TStrings* Files) {
  TOpenDialog* dialog = Create<TOpenDialog>(this);
  auto release = ScopeExit([&] { Free(dialog); });
  dialog->Filter = GetLangString(L"VF_MediaFileFilter");
  dialog->InitialDir = MediaStartFolder();
  dialog->Options.Include(ofAllowMultiSelect);
  dialog->Options.Include(ofFileMustExist);
  dialog->Options.Include(ofPathMustExist);
  if (!dialog->Execute(Handle())) return false;
  // A filled list replaces what Files held before; without one the single name is appended.
  if (dialog->Files()->Count() > 0)
    Files->Assign(dialog->Files());
  else
    Files->Add(dialog->FileName);
  return Files->Count() > 0;
}

// The folder remembered by actAddMediaExecute is used while it still exists. After it was deleted
// or its drive removed, GetMyVideosDir supplies the start folder.
UnicodeString TMainForm::MediaStartFolder() {
  UnicodeString folder = Config.ReadStringW(L"System", L"HistoryOpenPath", L"");
  if (!folder.empty() && WideDirectoryExists(folder)) return folder;
  GetMyVideosDir(folder);
  return folder;
}

void TMainForm::actAddMediaExecute(TObject*) {
  if (ProjectLoading()) return;
  TStringList files;
  // A missing chooser, a cancelled dialog and an empty choice all end here, before the remembered
  // folder is overwritten.
  if (!ChooseMediaFiles || !ChooseMediaFiles(&files) || files.Count() == 0) return;
  // The folder of the first chosen file stands for the whole choice; MediaStartFolder reads it the
  // next time.
  Config.WriteStringW(L"System", L"HistoryOpenPath",
                      WideIncludeTrailingBackslash(WideExtractFilePath(files.Strings(0))));
  ShowMediaView();
  AddMediaFiles(&files);
}

void TMainForm::actAVRemoveExecute(TObject*) {
  if (!ProjectLoading()) MediaModule->DeleteSelected();
}

void TMainForm::actAVRenameExecute(TObject*) {
  if (!ProjectLoading()) MediaModule->BeginRename();
}

void TMainForm::actRemoveAllResourceExecute(TObject*) {
  if (ProjectLoading()) return;
  ivMedia->HideAllItems();
  // Selects everything and then goes the way of an ordinary removal, so there is one deletion path
  // to maintain.
  ivMedia->SelectAll();
  actAVRemoveExecute(nullptr);
}

bool TMainForm::MediaListToDragFiles(TMediaResourceList* Resources, std::vector<TDragAddFile>& Files) {
  Files.clear();
  if (!Resources) return false;
  auto ms = [](int64_t Length, int Scale) -> int64_t {
    // Length counts units of which Scale make one second: 90000 at 30000 gives 3000 ms, and 1001
    // at 30000 gives 33.37, rounded to 33. A scale of 0 gives 0 instead of a division by zero.
    return Scale == 0 ? 0 : int64_t(std::nearbyint(double(Length) / Scale * 1000.0));
  };
  for (int i = 0; i < Resources->Count(); ++i) {
    // Entries that are not audio or video resources are passed over, as are those whose file has
    // gone. The result may therefore be shorter than the selection, and the method answers false
    // when nothing is left.
    auto* r = dynamic_cast<TAVResource*>(Resources->GetItem(i));
    if (!r) continue;
    UnicodeString path;
    r->GetFileName(path);
    if (!WideFileExists(path)) continue;
    TDragAddFile f;
    r->GetDisplayName(f.Name);
    int v = r->GetVideoCount(), a = r->GetAudioCount();
    // The first stream of each kind supplies the length; further streams are not looked at.
    TVideoInfo* vi = v > 0 ? r->GetVideoInfo(0) : nullptr;
    TAudioInfo* ai = a > 0 ? r->GetAudioInfo(0) : nullptr;
    // Kind is 2 with both picture and sound, 1 with sound only, and 0 otherwise.
    // TransitionToDragFile uses 3, so the four values must stay distinct.
    if (v > 0 && a > 0)
      f.Kind = 2;
    else if (a > 0)
      f.Kind = 1;
    else
      f.Kind = 0;
    if (vi) f.VideoMs = ms(vi->GetDuration(), vi->GetTimeScale());
    if (ai) f.AudioMs = ms(ai->GetDuration(), ai->GetTimeScale());
    TIntf<IUnknown> intf = r->GetIntf();
    f.Resource = TIntf<IInterface>(intf.Get());
    Files.push_back(std::move(f));
  }
  return !Files.empty();
}

bool TMainForm::TransitionToDragFile(TMediaResource* Transition, TDragAddFile& File) {
  // Reset before the tests, so that a refusal leaves a default entry rather than data from an
  // earlier drag.
  File = TDragAddFile();
  if (!Transition) return false;
  int64_t duration = Transition->GetDuration();
  TIntf<IUnknown> intf = Transition->GetIntf();
  if (duration <= 0 || !intf) return false;
  Transition->GetDisplayName(File.Name);
  // A transition has a single length, which is entered for both picture and sound. It is copied
  // without the scaling that media lengths go through.
  File.VideoMs = duration;
  File.AudioMs = duration;
  File.Kind = 3;
  File.Resource = TIntf<IInterface>(intf.Get());
  return true;
}

bool TMainForm::PickRandomTransition(UnicodeString& Name, TIntf<IInterface>& Resource) {
  // Both results are emptied first, so a false answer never comes with an old name or resource.
  Name.clear();
  Resource.Reset();
  TTransitionResource* t = MediaModule->GetRandomTransition();
  if (!t) return false;
  t->GetDisplayName(Name);
  TIntf<IUnknown> intf = t->GetIntf();
  Resource = TIntf<IInterface>(intf.Get());
  return true;
}

void TMainForm::actAVResourceToTimeLineExecute(TObject*) {
  if (ProjectLoading()) return;
  std::vector<TDragAddFile> files;
  if (MediaListToDragFiles(MediaModule->GetSelectedMediaList(), files)) FTimeLineControl->AddFiles(files);
}

void TMainForm::pmMediaPopup(TObject*) { UpdateMediaMenu(); }

// Without a selection the menu offers adding files and removing all; with one it offers the items
// for the selected media instead. The enabled states also serve the F2 key.
void TMainForm::UpdateMediaMenu() {
  TMediaResourceList* selection = MediaModule->GetSelectedMediaList();
  int selected = selection ? selection->Count() : 0;
  bool none = selected == 0;
  miMediaAddFiles->SetVisible(none);
  miMediaRemoveAll->SetVisible(none);
  if (none) miMediaRemoveAll->SetEnabled(!ivMedia->Items().empty());
  for (TMenuItem* m : {miMediaAddToTimeLine, miMediaRemove, miMediaRename, miMediaProperty})
    m->SetVisible(!none);
  if (none) return;
  bool exists = false;
  // Stops at the first file that exists. With three selected and one of them present, adding to
  // the timeline is possible, while rename and properties stay disabled because they need exactly
  // one.
  for (int i = 0; i < selected && !exists; ++i)
    if (TMediaResource* r = selection->GetItem(i)) {
      UnicodeString path;
      r->GetFileName(path);
      exists = WideFileExists(path);
    }
  miMediaAddToTimeLine->SetEnabled(exists);
  // Removal stays possible for media whose files are gone; otherwise they could not be cleared
  // from the library.
  miMediaRemove->SetEnabled(true);
  miMediaRename->SetEnabled(exists && selected == 1);
  miMediaProperty->SetEnabled(exists && selected == 1);
}

void TMainForm::UpdatePlayingName() {
  // In the other modes the label is not the library's to set. In mode 0 an empty selection clears
  // it.
  if (PreviewMode != 0) return;
  UnicodeString name;
  if (TMediaResource* r = MediaModule->GetSelectedMedia()) r->GetDisplayName(name);
  lblPlayingFileName->SetCaption(name);
}

void TMainForm::MediaItemCaptionChanged(int, const UnicodeString& Caption) {
  lblPlayingFileName->SetCaption(Caption);
}

void TMainForm::ContextPopup(TObject* Sender, TPoint MousePos, bool& Handled) {
  TPopupMenu* menu = Sender == ivMedia ? pmMedia : Sender == FTimeLineControl ? THPopMenu : nullptr;
  // Handled stays as it came, so a request from another control or during a load is not claimed
  // here.
  if (!menu || ProjectLoading()) return;
  Handled = true;
  TPoint p;
  // The position (-1, -1) marks a request made by keyboard, which has no point of its own; the
  // menu then opens at the mouse cursor. Other positions are relative to the control and are
  // converted to the screen.
  if (MousePos.x == -1 && MousePos.y == -1)
    GetCursorPos(&p);
  else
    p = static_cast<TControl*>(Sender)->ClientToScreen(MousePos);
  menu->SetPopupComponent(static_cast<TComponent*>(Sender));
  menu->Popup(p.x, p.y);
}

// ---- the timeline's actions (none while a load replaces the program)

void TMainForm::actTimelineCopyExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->CopySelection();
}
void TMainForm::actTimelineCutExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->CutSelection();
}
void TMainForm::actTimelinePasteExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->Paste();
}
void TMainForm::actTimeLineDelExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->DeleteSelection();
}
void TMainForm::actTimelineDelSpaceExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->RemoveGap();
}
void TMainForm::actTimelineDelAllSpaceExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->RemoveAllGaps();
}
void TMainForm::actTimelineLinkExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->LinkSelection();
}
void TMainForm::actTimelineUnlinkExecute(TObject*) {
  // Unlike its neighbours this action asks first, so a selection that cannot be unlinked makes no
  // call.
  if (!ProjectLoading() && FTimeLineControl->CanUnlink()) FTimeLineControl->UnlinkSelection();
}
void TMainForm::actTimelineSplitExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->SplitAtPosition();
}
void TMainForm::ActDelAllTransExecute(TObject*) {
  if (!ProjectLoading()) FTimeLineControl->DeleteAllTransitions();
}

// Runs a tool with its button disabled, so a second click handled while the operation is still
// running finds the button off and returns. The guard enables it again even if the operation
// raises. Setting it to true is right, because a disabled button never gets that far.
template <class F>
void TMainForm::RunToolButton(TQzSkinButton* Button, F Operation) {
  if (!Button->Enabled() || ProjectLoading()) return;
  Button->SetEnabled(false);
  auto again = ScopeExit([&] { Button->SetEnabled(true); });
  Operation();
}

void TMainForm::btnSplitClick(TObject*) {
  RunToolButton(btnSplit, [this] { FTimeLineControl->SplitAtPosition(); });
}
void TMainForm::btnRemoveClick(TObject*) {
  RunToolButton(btnRemove, [this] { FTimeLineControl->DeleteSelection(); });
}
void TMainForm::btnRemoveAllGapsClick(TObject*) {
  RunToolButton(btnRemoveAllGaps, [this] { FTimeLineControl->RemoveAllGaps(); });
}

void TMainForm::actTransApplyAllExecute(TObject*) {
  TMediaResource* t = MediaModule->GetSelectedTransition();
  if (!t || ProjectLoading()) return;
  UnicodeString name;
  t->GetDisplayName(name);
  // Kept in a local variable so that the interface stays held for the length of the call, which
  // receives only the plain pointer.
  TIntf<IUnknown> intf = t->GetIntf();
  FTimeLineControl->ApplyTransitionToAll(name, intf.Get());
}

void TMainForm::actTransRandomAllExecute(TObject*) {
  if (ProjectLoading()) return;
  // Playback is paused before the transitions on the timeline are replaced under it.
  if (PreviewMode == 2) PausePreviewIfPlaying();
  // Hands over the picker itself instead of one chosen transition; its false answer tells the
  // control that there is none to be had.
  FTimeLineControl->ApplyRandomTransitionToAll(Bind(this, &TMainForm::PickRandomTransition));
}

// The zoom buttons only move the track bar by one; vtbZoomChanging passes the bar's position on to
// the timeline.
void TMainForm::btnEnlargeClick(TObject*) { vtbZoom->SetPosition(vtbZoom->Position() + 1); }
void TMainForm::btnNarrowClick(TObject*) { vtbZoom->SetPosition(vtbZoom->Position() - 1); }
void TMainForm::vtbZoomChanging(TObject*) {
  if (FTimeLineControl) FTimeLineControl->SetZoom(vtbZoom->Position());
}

void TMainForm::THPopMenuPopup(TObject*) {
  TQzTimeLineControl* t = FTimeLineControl;
  // The order is tied to the enabled array further down: an item and its flag share an index, as
  // mitlSpate and CanPaste do at index 2.
  TMenuItem* clipItems[] = {mitlCut,  mitlCopy,   mitlSpate, mitlDel,    mitlSplit,
                            mitlLink, mitlUnlink, mitlattr,  miEditClip, miPlayTimLine};
  auto hideAll = [&] {
    for (TMenuItem* m : clipItems) m->SetVisible(false);
    mitlDelSpace->SetVisible(false);
    miDelAllTrans->SetVisible(false);
    mitlSepTrans->SetVisible(false);
  };
  // Starts from an empty menu, so the cases below only have to switch on what they need and
  // nothing is left from the last popup.
  hideAll();
  if (!t->IsMouseInTracks()) return;
  // The cases exclude each other and are tested in this order: a gap, then a selected transition,
  // then the clip items. Outside the tracks all items stay hidden.
  if (t->IsGapHit()) {
    mitlDelSpace->SetVisible(true);
    mitlDelSpace->SetEnabled(t->CanRemoveGap());
    return;
  }
  if (t->IsTransitionSelected()) {
    // Two of the clip items, delete and edit, also serve a selected transition. Delete is enabled
    // without asking, while edit depends on CanEditClip.
    mitlDel->SetVisible(true);
    mitlDel->SetEnabled(true);
    miEditClip->SetVisible(true);
    miEditClip->SetEnabled(t->CanEditClip());
    miDelAllTrans->SetVisible(true);
    miDelAllTrans->SetEnabled(true);
    mitlSepTrans->SetVisible(true);
    mitlSepTrans->SetEnabled(true);
    return;
  }
  // One flag for each entry of clipItems, in the same order. The loop takes its length from
  // clipItems, so a new item needs its flag at the same position here, or the array would be read
  // past its end.
  bool enabled[] = {t->CanCut(),  t->CanCopy(),   t->CanPaste(),    t->CanDelete(),   t->CanSplit(),
                    t->CanLink(), t->CanUnlink(), t->CanEditClip(), t->CanEditClip(), t->HasClips()};
  for (size_t i = 0; i < std::size(clipItems); ++i) {
    clipItems[i]->SetVisible(true);
    clipItems[i]->SetEnabled(enabled[i]);
  }
}

void TMainForm::TimelineDragQuery(TObject*, int X, int Y, bool& Accept) {
  // Refused unless a case below starts a drag: mode 0 offers the selected media, mode 1 the
  // selected transition, and mode 2 nothing. The control's own answer decides whether the drag
  // really begins.
  Accept = false;
  if (ProjectLoading()) return;
  if (PreviewMode == 0) {
    std::vector<TDragAddFile> files;
    if (MediaListToDragFiles(MediaModule->GetSelectedMediaList(), files))
      Accept = FTimeLineControl->BeginDragFiles(Point(X, Y), files);
  } else if (PreviewMode == 1) {
    TDragAddFile file;
    if (TransitionToDragFile(MediaModule->GetSelectedTransition(), file))
      Accept = FTimeLineControl->BeginDragTransition(Point(X, Y), file);
  }
}

void TMainForm::ClipDblClick(TObject*) { EditSelectedClip(); }
