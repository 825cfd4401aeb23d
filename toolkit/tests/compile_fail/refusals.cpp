// Mistakes the object model refuses at compile time. The file compiles as it is; each
// RW_REFUSE_* macro (set by the compile-fail checks in ../CMakeLists.txt) switches one
// mistake on, and the build must then fail with the message named there.
#include "classes.h"

#include <memory>

namespace {

class TGoodPanel : public TComponent {
  RW_CLASS(TGoodPanel, TComponent)
public:
  void Init(TComponent* AOwner) override { inherited::Init(AOwner); }
  void Loaded() override { inherited::Loaded(); }
  void WMPaint(TWMPaint& Message) { Message.Result = 0; }
  void WMSize(TWMSize& Message) { Message.Result = 0; }
  void AnyMessage(TMessage& Message) { Message.Result = 0; }
};

#ifdef RW_REFUSE_MISSING_RW_CLASS
// Without RW_CLASS it would report "TGoodPanel" and inherited:: would name TComponent.
class TForgetfulPanel : public TGoodPanel {};
#endif

#ifdef RW_REFUSE_RW_CLASS_OF_ANOTHER_CLASS
class TCopiedPanel : public TGoodPanel {
  RW_CLASS(TGoodPanel, TComponent)  // pasted from the parent
};
#endif

#ifdef RW_REFUSE_RW_CLASS_NAMING_AN_ANCESTOR
class TMidPanel : public TGoodPanel {
  RW_CLASS(TMidPanel, TGoodPanel)
};
// Names the grandparent: TMidPanel's Init would be skipped and the parent reported wrong.
class TLeafPanel : public TMidPanel {
  RW_CLASS(TLeafPanel, TGoodPanel)
};
#endif

#ifdef RW_REFUSE_FIELD_OF_CLASS_WITHOUT_RW_CLASS
class TBarePanel : public TGoodPanel {};  // used only as a field's type
class TFieldHolder : public TComponent {
  RW_CLASS(TFieldHolder, TComponent)
public:
  TBarePanel* Bare = nullptr;
};
#endif

#ifdef RW_REFUSE_UNLISTED_RECORD_FOR_COMPONENT_MESSAGE
// An own record under a component message that no cracker list names.
RW_MESSAGE_RECORD TOwnRecord {
  UINT Msg;
  WPARAM Which;
  LPARAM Data;
  LRESULT Result;
};
class TOwnRecordPanel : public TGoodPanel {
  RW_CLASS(TOwnRecordPanel, TGoodPanel)
public:
  void CMOwn(TOwnRecord& Message) { Message.Result = 0; }
};
#endif

#ifdef RW_REFUSE_DRIFTED_INIT
// An extra defaulted parameter: streaming calls Init(AOwner), which this never overrides.
class TDriftedPanel : public TGoodPanel {
  RW_CLASS(TDriftedPanel, TGoodPanel)
public:
  virtual void Init(TComponent* AOwner, int Style = 0) {
    inherited::Init(AOwner);
    (void)Style;
  }
};
#endif

#ifdef RW_REFUSE_OVERRIDE_WITHOUT_OVERRIDE
class TUnmarkedPanel : public TGoodPanel {
  RW_CLASS(TUnmarkedPanel, TGoodPanel)
public:
  void Loaded() { inherited::Loaded(); }
};
#endif

}  // namespace

RW_REGISTER(TGoodPanel) {
  b.message(WM_PAINT, &TGoodPanel::WMPaint);
  b.message(WM_SIZE, &TGoodPanel::WMSize);
  b.message(WM_USER + 1, &TGoodPanel::AnyMessage);
#ifdef RW_REFUSE_MISTYPED_MESSAGE_HANDLER
  b.message(WM_PAINT, &TGoodPanel::WMSize);  // a WM_SIZE cracker under WM_PAINT
#endif
#ifdef RW_REFUSE_CRACKER_FOR_UNLISTED_MESSAGE
  b.message(WM_USER + 2, &TGoodPanel::WMPaint);
#endif
}

#ifdef RW_REFUSE_MISSING_RW_CLASS
RW_REGISTER(TForgetfulPanel) {}
#endif
#ifdef RW_REFUSE_RW_CLASS_OF_ANOTHER_CLASS
RW_REGISTER(TCopiedPanel) {}
#endif
#ifdef RW_REFUSE_DRIFTED_INIT
RW_REGISTER(TDriftedPanel) {}
#endif
#ifdef RW_REFUSE_RW_CLASS_NAMING_AN_ANCESTOR
RW_REGISTER(TMidPanel) {}
RW_REGISTER(TLeafPanel) {}
#endif
#ifdef RW_REFUSE_FIELD_OF_CLASS_WITHOUT_RW_CLASS
RW_REGISTER(TFieldHolder) { b.field(L"Bare", &TFieldHolder::Bare); }
#endif
#ifdef RW_REFUSE_UNLISTED_RECORD_FOR_COMPONENT_MESSAGE
RW_REGISTER(TOwnRecordPanel) { b.message(CM_BASE + 90, &TOwnRecordPanel::CMOwn); }
#endif
#ifdef RW_REFUSE_OVERRIDE_WITHOUT_OVERRIDE
RW_REGISTER(TUnmarkedPanel) {}
#endif

void MakeThem() {
  TOwned<TGoodPanel> good(Create<TGoodPanel>(nullptr));
#ifdef RW_REFUSE_MISSING_RW_CLASS
  Free(Create<TForgetfulPanel>(nullptr));
#endif
#ifdef RW_REFUSE_PLAIN_NEW_OF_COMPONENT
  // Init would never run.
  TGoodPanel* stray = new TGoodPanel;
  (void)stray;
#endif
#ifdef RW_REFUSE_MAKE_UNIQUE_OF_COMPONENT
  auto owned = std::make_unique<TGoodPanel>();
#endif
#ifdef RW_REFUSE_COMPONENT_WITHOUT_OWNER_ARGUMENT
  // Components are made with an owner (nullptr for none).
  Free(Create<TGoodPanel>());
#endif
}
