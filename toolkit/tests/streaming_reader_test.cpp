// TReader and TWriter on memory streams: values, errors with the platform's texts,
// fixups, Loaded order, cleanup after failures and the overridable data step.
#include <gtest/gtest.h>

#include <thread>

#include "streaming_fixtures.h"

namespace {

// Compiles object text to the binary stream form. The callback for files named in the text throws,
// so a test's text has to hold all its data itself.
std::string BinOf(const std::string& text) {
  return tpf0::TextToBinary(text, "test.frm", [](const std::string& p) -> std::string {
    throw tpf0::Error("no file " + p);
  });
}

// A form stream from object text, through the same codec as the form compiler.
std::unique_ptr<TMemoryStream> StreamOf(const std::string& text) {
  std::string bin = BinOf(text);
  auto ms = std::make_unique<TMemoryStream>();
  ms->WriteBuffer(bin.data(), static_cast<int32_t>(bin.size()));
  // Writing leaves the position at the end, so without this step the reader would find no data.
  ms->SetPosition(0);
  return ms;
}

// Passing no root makes the reader create one from the class named in the text. The caller owns
// the result. The cast is unchecked, so text that reads successfully has to name TPlainRoot or a
// class derived from it.
TPlainRoot* ReadRoot(const std::string& text) {
  auto ms = StreamOf(text);
  return static_cast<TPlainRoot*>(ReadComponentFromStream(ms.get(), nullptr));
}

class Reader : public StreamingTest {};

}  // namespace

// K1 gets a value other than the default in nearly every property, is written, checked as text and
// bytes, and then read into a second root. The name K1 matches the field of TPlainRoot, which is
// how dst->K1 gets bound; K2 serves as the target of Peer.
TEST_F(Reader, WriterOutputReadsBackToTheSameValues) {
  TOwned<TPlainRoot> src(Create<TPlainRoot>(nullptr));
  src->SetName(L"Source");
  auto* k = Create<TKitchen>(src.get());
  k->SetName(L"K1");
  auto* k2 = Create<TKitchen>(src.get());
  k2->SetName(L"K2");
  k->FInt = 1234567;
  k->FHeat = 100;
  k->FAnsiChar = 'x';
  k->FWideChar = L'\u0416';
  k->FFlavour = flSalty;
  k->FFlag = true;
  k->FSingle = 0.75f;
  k->FDouble = 1e-300;
  k->FExt = 1.0L / 3.0L;
  k->FMoney = Currency::FromScaled(-5);
  k->FWhen.Value = 40000.5;
  // 300 characters are more than a one-byte length can count (255), which forces the long string
  // form checked below.
  k->FText = std::wstring(300, L'a');
  k->FAnsi = "ansi";
  k->FWide = L"\u00E9t\u00E9";
  k->FFlavours = {flSweet, flBitter};
  k->FBig = INT64_MIN;
  k->SetPeer(k2);
  k->FOnPing = Bind(src.get(), &TPlainRoot::PingHandler);
  k->Font()->Face = L"Courier";
  static_cast<TRow*>(k->Rows()->Add())->Title = L"r1";
  static_cast<TRow*>(k->Rows()->Add())->Width = -1;
  k->Lines = {L"one", L"", L"three"};
  k->Items()->Add(L"listed");
  // The explicit length keeps the zero byte in the middle; built from the bare literal, the string
  // would end after the first byte.
  k->Blob = std::string("\x01\x00\x02", 3);
  k->SetDesignInfo((2 << 16) | 1);

  TMemoryStream ms;
  WriteComponentToStream(&ms, src.get());
  std::string bin(static_cast<size_t>(ms.Size()), '\0');
  ms.SetPosition(0);
  ms.ReadBuffer(bin.data(), static_cast<int32_t>(bin.size()));
  std::string text = tpf0::BinaryToText(bin);
  // Defaults and unstored values stay out; the long text is an 8-bit long string.
  EXPECT_EQ(text.find("Int = 0"), std::string::npos);
  // The font's Size was left at its default of 8, so only the changed Face may appear.
  EXPECT_EQ(text.find("Size = "), std::string::npos);
  EXPECT_NE(text.find("Font.Face = 'Courier'"), std::string::npos);
  EXPECT_NE(text.find("Peer = K2"), std::string::npos);
  EXPECT_NE(text.find("OnPing = PingHandler"), std::string::npos);
  // The integer 100 is written under the name that HeatType gives it.
  EXPECT_NE(text.find("Heat = hot"), std::string::npos);
  EXPECT_NE(text.find("Items.Strings = (\n      'listed')"), std::string::npos) << text;
  // The ten bytes are the name's length 4, the name, the value type, and the length 300 = 0x12C as
  // four bytes, lowest first: 2C 01 00 00.
  EXPECT_NE(bin.find(std::string("\x04Text\x0C\x2C\x01\x00\x00", 10)), std::string::npos);

  src->SetName(L"Copy");  // the copy is read under its stream name
  ms.SetPosition(0);
  TOwned<TPlainRoot> dst(static_cast<TPlainRoot*>(ReadComponentFromStream(&ms, nullptr)));
  EXPECT_EQ(ms.Position(), ms.Size());  // the reader hands back the stream after the data
  EXPECT_EQ(dst->Name(), L"Source");
  ASSERT_NE(dst->K1, nullptr);
  TKitchen* r = dst->K1;
  EXPECT_EQ(r->FInt, 1234567);
  EXPECT_EQ(r->FHeat, 100);
  EXPECT_EQ(r->FAnsiChar, 'x');
  EXPECT_EQ(r->FWideChar, L'\u0416');
  EXPECT_EQ(r->FFlavour, flSalty);
  EXPECT_TRUE(r->FFlag);
  EXPECT_EQ(r->FSingle, 0.75f);
  EXPECT_EQ(r->FDouble, 1e-300);
  EXPECT_EQ(r->FExt, 1.0L / 3.0L);
  EXPECT_EQ(r->FMoney.Scaled, -5);
  EXPECT_EQ(r->FWhen.Value, 40000.5);
  EXPECT_EQ(r->FText, std::wstring(300, L'a'));
  EXPECT_EQ(r->FAnsi, "ansi");
  EXPECT_EQ(r->FWide, L"\u00E9t\u00E9");
  EXPECT_EQ(r->FFlavours, (TFlavours{flSweet, flBitter}));
  EXPECT_EQ(r->FBig, INT64_MIN);
  ASSERT_NE(r->FPeer, nullptr);
  EXPECT_EQ(r->FPeer->Name(), L"K2");
  // The owner shows that Peer was resolved to the K2 of the copy; a pointer to the source's K2
  // would pass the name check above.
  EXPECT_EQ(r->FPeer->Owner(), dst.get());
  // The stream holds only the method's name, so the handler has to be bound to the new root and
  // not to src.
  EXPECT_TRUE(r->FOnPing == Bind(dst.get(), &TPlainRoot::PingHandler));
  EXPECT_EQ(r->Font()->Face, L"Courier");
  ASSERT_EQ(r->Rows()->Count(), 2);
  EXPECT_EQ(static_cast<TRow*>(r->Rows()->Items(0))->Title, L"r1");
  EXPECT_EQ(static_cast<TRow*>(r->Rows()->Items(1))->Width, -1);
  EXPECT_EQ(r->Lines, (std::vector<UnicodeString>{L"one", L"", L"three"}));
  ASSERT_EQ(r->Items()->Count(), 1);
  EXPECT_EQ(r->Items()->Strings(0), L"listed");
  EXPECT_EQ(r->Blob, std::string("\x01\x00\x02", 3));
  EXPECT_EQ(r->DesignInfo(), (2 << 16) | 1);
}

TEST_F(Reader, ErrorsCarryThePlatformTextsAndLeaveNothingBehind) {
  struct Case {
    const char* text;
    std::wstring message;
  };
  // The prefix names the nearest component and the property path below it; a collection item has
  // no name and shows its class, as in TRow.Nope. Unknown classes and missing ancestors are
  // reported without a prefix. 5000000000 needs more than 32 bits, and #300 does not fit a
  // one-byte character.
  const Case cases[] = {
      {"object R: TPlainRoot\n Nope = 1\nend\n", L"Error reading R.Nope: Property Nope does not exist"},
      {"object R: TPlainRoot\n Tag.X = 1\nend\n", L"Error reading R.Tag.X: Invalid property path"},
      {"object R: TPlainRoot\n Tag = 'x'\nend\n", L"Error reading R.Tag: Invalid property value"},
      {"object R: TPlainRoot\n Tag = 5000000000\nend\n", L"Error reading R.Tag: Invalid property value"},
      {"object R: TPlainRoot\n object K1: TKitchen\n Flavour = flUmami\n end\nend\n",
       L"Error reading K1.Flavour: Invalid property value"},
      {"object R: TPlainRoot\n object K1: TKitchen\n Flavours = [flSour, flUmami]\n end\nend\n",
       L"Error reading K1.Flavours: Invalid property value"},
      {"object R: TPlainRoot\n object K1: TKitchen\n OnPing = Nothing\n end\nend\n",
       L"Error reading K1.OnPing: Invalid property value"},
      {"object R: TPlainRoot\n object K1: TKitchen\n Font.Wrong = 1\n end\nend\n",
       L"Error reading K1.Font.Wrong: Property Wrong does not exist"},
      {"object R: TPlainRoot\n object K1: TKitchen\n Rows = < item Nope = 1 end >\n end\nend\n",
       L"Error reading TRow.Nope: Property Nope does not exist"},
      {"object R: TPlainRoot\n object K1: TKitchen\n AnsiChar = #300\n end\nend\n",
       L"Error reading K1.AnsiChar: Invalid property value"},
      {"object R: TPlainRoot\n object K1: TKitchen\n Boom = 13\n end\nend\n", L"Error reading K1.Boom: unlucky"},
      {"object R: TPlainRoot\n object X: TNoSuchClass\n end\nend\n", L"Class TNoSuchClass not found"},
      {"object R: TPlainRoot\n inherited Ghost: TKitchen\n end\nend\n", L"Ancestor for 'Ghost' not found"},
      {"object R: TNoSuchRoot\nend\n", L"Class TNoSuchRoot not found"},
  };
  for (const Case& c : cases) {
    // Counted anew for each case, so that a leak is reported with the text that caused it.
    int live = TObject::LiveInstances();
    try {
      TPlainRoot* r = ReadRoot(c.text);
      // If the expected error does not come, the root is freed so that the case reports only the
      // missing error and no leak as well.
      Free(r);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message) << c.text;
    }
    EXPECT_EQ(TObject::LiveInstances(), live) << c.text;
  }
}

TEST_F(Reader, DamagedStreamsRaiseStreamErrors) {
  std::string bin = BinOf("object R: TPlainRoot\n Tag = 7\nend\n");
  struct Case {
    std::string bytes;
    std::wstring message;
  };
  std::string badType = bin;
  // The byte right after the three letters of the name holds the value's type.
  badType[badType.find("Tag") + 3] = 99;  // no such value type
  std::string hugeText = BinOf("object R: TPlainRoot\n object K1: TKitchen\n Text = '" + std::string(300, 'h') +
                                "'\n end\nend\n");
  // Finds the type byte and the length 300 of the long string. The type stays; the four bytes
  // after it become 0x7FFFFFF0, lowest byte first, or 2147483632 characters in a stream of a few
  // hundred bytes.
  size_t len = hugeText.find(std::string("\x0C\x2C\x01\x00\x00", 5));
  hugeText.replace(len + 1, 4, std::string("\xF0\xFF\xFF\x7F", 4));  // a length far past the end
  const Case cases[] = {
      {"TPF1" + bin.substr(4), L"Invalid stream format"},
      {bin.substr(0, bin.size() - 3), L"Stream read error"},
      {badType, L"Invalid stream format"},
      {hugeText, L"Stream read error"},
  };
  for (const Case& c : cases) {
    TMemoryStream ms;
    ms.WriteBuffer(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    ms.SetPosition(0);
    try {
      Free(ReadComponentFromStream(&ms, nullptr));
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // Looks for the text anywhere in the message, so a prefix naming the property does no harm.
      EXPECT_NE(e.Message().find(c.message), std::wstring::npos) << e.Message().c_str();
    } catch (const EStreamError& e) {
      EXPECT_NE(e.Message().find(c.message), std::wstring::npos);
    }
  }
}

namespace {
// Collects the messages of a reader's OnError and marks each error as handled, which makes the
// reader drop the value and go on instead of raising.
class TErrorSink : public TObject {
  RW_CLASS(TErrorSink, TObject)
  void OnError(TReader*, const UnicodeString& Message, bool& Handled) {
    Messages.push_back(Message);
    Handled = true;
  }
  std::vector<UnicodeString> Messages;
};
}  // namespace
RW_REGISTER(TErrorSink) {}

// Three bad values stand between good ones. Tag = 4 arrives only if the whole nested list of Nope
// is skipped to its exact end, and Int = 9 only if the two errors inside K1 leave the stream at
// the next property.
TEST_F(Reader, HandledErrorsSkipTheValueAndReadingGoesOn) {
  TOwned<TErrorSink> sink(Create<TErrorSink>());
  auto ms = StreamOf(
      "object R: TPlainRoot\n"
      "  Nope = ( 1 2 'three' [a] )\n"
      "  Tag = 4\n"
      "  object K1: TKitchen\n"
      "    Flavour = flUmami\n"
      "    Font.Nope = 'x'\n"
      "    Int = 9\n"
      "  end\n"
      "end\n");
  // The reader is built by hand because OnError has to be set before reading starts.
  TReader reader(ms.get());
  reader.OnError = Bind(sink.get(), &TErrorSink::OnError);
  TOwned<TPlainRoot> root(static_cast<TPlainRoot*>(reader.ReadRootComponent(nullptr)));
  EXPECT_EQ(root->Tag(), 4);
  ASSERT_NE(root->K1, nullptr);
  EXPECT_EQ(root->K1->FInt, 9);
  // The handler gets the bare messages, without the "Error reading" prefix that a raised error
  // carries.
  EXPECT_EQ(sink->Messages, (std::vector<UnicodeString>{L"Property Nope does not exist", L"Invalid property value",
                                                         L"Property Nope does not exist"}));
}

// The root belongs to the caller and outlives the failure; only the child made by the failed read
// goes away. Int is read first, so K1 already exists and is partly filled when the setter of Boom
// raises.
TEST_F(Reader, FailingChildOfAGivenRootIsFreedAndItsFieldCleared) {
  TOwned<TPlainRoot> root(Create<TPlainRoot>(nullptr));
  auto ms = StreamOf("object R: TPlainRoot\n object K1: TKitchen\n Int = 1\n Boom = 13\n end\nend\n");
  EXPECT_THROW(ReadComponentFromStream(ms.get(), root.get()), EReadError);
  EXPECT_EQ(root->ComponentCount(), 0);
  // A field still set here would point to the freed component.
  EXPECT_EQ(root->K1, nullptr);
  // No Loaded call was made, not even for the root.
  EXPECT_TRUE(gStreamLog.empty());
}

// First a single read, where Loaded runs before ReadRoot returns, then two reads inside a global
// loading bracket, where the calls wait for NotifyGlobalLoading. Peer = K3 refers forward to a
// component that comes later in the text.
TEST_F(Reader, LoadedOnceEachInReadingOrderAndGlobalLoadingDefersIt) {
  const char* text =
      "object A: TPlainRoot\n"
      "  object K1: TKitchen\n    Peer = K3\n  end\n"
      "  object K2: TKitchen\n  end\n"
      "  object K3: TKitchen\n  end\n"
      "end\n";
  {
    TOwned<TPlainRoot> a(ReadRoot(text));
    EXPECT_EQ(gStreamLog, (std::vector<std::wstring>{L"A", L"K1", L"K2", L"K3"}));
    EXPECT_EQ(a->K1->FPeer, a->FindComponent(L"K3"));
    EXPECT_FALSE(a->ComponentState().Contains(csLoading));
  }
  gStreamLog.clear();
  BeginGlobalLoading();
  TPlainRoot* a = ReadRoot(text);
  std::string second = text;
  // "object " takes indexes 0 to 6, so index 7 is the one-letter root name: A becomes B.
  second[7] = 'B';
  TPlainRoot* b = ReadRoot(second);
  EXPECT_TRUE(gStreamLog.empty());
  EXPECT_TRUE(a->ComponentState().Contains(csLoading));
  // Another thread reading meanwhile has brackets of its own.
  std::thread([&] {
    TPlainRoot* c = nullptr;
    // An exception that left the thread's function would end the whole program, so it is caught
    // and shows up as a null c.
    try {
      std::string third = text;
      third[7] = 'C';
      c = ReadRoot(third);
    } catch (...) {
    }
    EXPECT_NE(c, nullptr);
    if (c) {
      EXPECT_FALSE(c->ComponentState().Contains(csLoading));
    }
    Free(c);
  }).join();
  // Only C's calls are here: A and B still wait, though C was read while their bracket was open.
  // The join above makes it safe to read the log without its lock.
  EXPECT_EQ(gStreamLog, (std::vector<std::wstring>{L"C", L"K1", L"K2", L"K3"}));
  gStreamLog.clear();
  // Runs the waiting calls while the bracket is still open: A with its children first, then B with
  // its own.
  NotifyGlobalLoading();
  EndGlobalLoading();
  EXPECT_EQ(gStreamLog, (std::vector<std::wstring>{L"A", L"K1", L"K2", L"K3", L"B", L"K1", L"K2", L"K3"}));
  Free(a);
  Free(b);
}

TEST_F(Reader, ARootNameInUseGetsANumber) {
  TOwned<TPlainRoot> first(ReadRoot("object Dup: TPlainRoot\nend\n"));
  // A name counts as in use only when its root can be found globally, so each root is listed
  // before the next read. The third read meets both Dup and Dup_1 and gets Dup_2.
  gStreamRoots.push_back(first.get());
  TOwned<TPlainRoot> second(ReadRoot("object Dup: TPlainRoot\nend\n"));
  gStreamRoots.push_back(second.get());
  TOwned<TPlainRoot> third(ReadRoot("object Dup: TPlainRoot\nend\n"));
  // Emptied before the owners free the roots at the end of the test, or the list would keep
  // dangling pointers.
  gStreamRoots.clear();
  EXPECT_EQ(second->Name(), L"Dup_1");
  EXPECT_EQ(third->Name(), L"Dup_2");
}

// Four threads make 25 reads each, 100 in all. Every read leaves a reference to a root that never
// exists, and freeing R has to remove it; TearDown checks that the fixup count is back where it
// started.
TEST_F(Reader, GlobalFixupsAreSharedSafelyBetweenThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        try {
          TPlainRoot* r = ReadRoot("object R: TPlainRoot\n object K1: TKitchen\n Other = Elsewhere.K9\n end\nend\n");
          Free(r);  // its waiting reference goes with it
        } catch (...) {
          ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// ---------------------------------------------------------------------------------------
// A reader of another format overrides the data step; each component's own ReadState work
// still runs around it.
namespace {

// Logs a line before and after the inherited ReadState, so the log shows whether the reader's data
// step ran between them.
class TTracingKitchen : public TKitchen {
  RW_CLASS(TTracingKitchen, TKitchen)
  void ReadState(TReader& Reader) override {
    gStreamLog.push_back(L"prepare " + Name());
    inherited::ReadState(Reader);
    gStreamLog.push_back(L"complete " + Name());
  }
};

// Replaces ReadData without calling the inherited one, so nothing is taken from the stream and an
// empty one will do.
class TOtherFormatReader : public TReader {
  RW_CLASS(TOtherFormatReader, TReader)
  using TReader::TReader;
  void ReadData(TComponent* Instance) override {
    gStreamLog.push_back(L"data " + Instance->Name());
    if (auto* k = dynamic_cast<TKitchen*>(Instance)) k->FInt = 77;  // from the other format
    // Only the root gets a child; without this test each new child would create another in its own
    // ReadData, without end.
    if (Instance == Root()) {
      // The root's children come from the other format too.
      auto* child = Create<TTracingKitchen>(Instance);
      // Named before ReadState, because the log lines made there use the name.
      child->SetName(L"Made");
      // Comes back into ReadData with the child as Instance, nested inside the root's own data
      // step.
      child->ReadState(*this);
    }
  }
};

}  // namespace
RW_REGISTER(TTracingKitchen) {}
RW_REGISTER(TOtherFormatReader) {}

TEST_F(Reader, OverriddenDataStepRunsInsideEachComponentsReadState) {
  TOwned<TPlainRoot> root(Create<TPlainRoot>(nullptr));
  root->SetName(L"Root");
  TMemoryStream empty;
  TOtherFormatReader reader(&empty);
  // ReadState is called directly here, so the root is set by hand; ReadData compares Instance with
  // it.
  reader.SetRoot(root.get());
  root->ReadState(reader);
  // The root is a plain one and logs only its data line; the child's three lines follow because it
  // is made and read inside that step.
  EXPECT_EQ(gStreamLog, (std::vector<std::wstring>{L"data Root", L"prepare Made", L"data Made", L"complete Made"}));
  auto* made = static_cast<TKitchen*>(root->FindComponent(L"Made"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->FInt, 77);
}
