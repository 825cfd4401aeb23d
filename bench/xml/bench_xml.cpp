// Parses and saves documents shaped like the program's skin, language and profile files,
// with our DOM and with pugixml, in the same process, and prints ours / pugixml ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "QzXMLDOM.h"
#include "pugixml.hpp"
#include "rw_bench.h"

namespace {

using namespace rwbench;

// Deterministic pseudo-random numbers, so every run times the same documents.
struct TRand {
  uint32_t s = 12345;
  // The product wraps modulo 2^32 by unsigned arithmetic. The low bits of such a generator repeat
  // after short periods, so the lowest eight are dropped and 24 bits remain.
  uint32_t Next() { s = s * 1664525u + 1013904223u; return s >> 8; }
  // Gives 0 to n - 1; n must be above zero, since it is the divisor.
  int Range(int n) { return int(Next() % uint32_t(n)); }
};

// Mostly attributes: one Item with five State children and a Font, which makes the skin document
// heavy on attribute parsing and light on text.
std::string SkinBlock(TRand& r, int i) {
  char b[1024];
  std::string out;
  snprintf(b, sizeof b, "  <Item Name=\"Control%d\" Image=\"controls\\skin_%d.png\" Margins=\"%d,%d,%d,%d\" Mode=\"Slice\">\r\n",
           i, r.Range(100), r.Range(9), r.Range(9), r.Range(9), r.Range(9));
  out += b;
  static const char* states[] = {"Normal", "Hot", "Pressed", "Disabled", "Focused"};
  for (int k = 0; k < 5; ++k) {
    snprintf(b, sizeof b, "    <State Name=\"%s\" Rect=\"%d,%d,%d,%d\" Color=\"$%06X\" FontColor=\"$%06X\" Alpha=\"%d\" />\r\n",
             states[k], r.Range(400), r.Range(400), 16 + r.Range(64), 16 + r.Range(64), r.Range(0xFFFFFF),
             r.Range(0xFFFFFF), r.Range(256));
    out += b;
  }
  snprintf(b, sizeof b, "    <Font Name=\"Tahoma\" Size=\"%d\" Style=\"Bold\" />\r\n  </Item>\r\n", 8 + r.Range(4));
  out += b;
  return out;
}

std::string LanguageBlock(TRand& r, int i) {
  // The bytes are UTF-8 written as escapes. The literal after \x9C is split because b and e are
  // hex digits and would be read as part of the escape. The ampersand is already an entity, as the
  // words go into the markup unescaped. The Range(11) calls below must follow the number of
  // entries here.
  static const char* words[] = {"Open", "Save", "Convert", "Fichier", "Vid\xC3\xA9o", "\xC3\x9C" "bersicht",
                                "\xE5\x87\xBA\xE5\x8A\x9B", "Settings", "Profile", "&amp;Cancel", "Preview"};
  char b[1024];
  std::string out;
  snprintf(b, sizeof b, "    <TForm%d name=\"Form%d\">\r\n      <Caption>%s %s</Caption>\r\n", i, i,
           words[r.Range(11)], words[r.Range(11)]);
  out += b;
  for (int k = 0; k < 6; ++k) {
    snprintf(b, sizeof b, "      <Button%d Caption=\"%s\" Hint=\"%s %s %s\" />\r\n", k, words[r.Range(11)],
             words[r.Range(11)], words[r.Range(11)], words[r.Range(11)]);
    out += b;
  }
  // The doubled percent sign leaves a literal %s in the text, and the &quot; entities give the
  // parsers references to decode.
  snprintf(b, sizeof b, "      <Text name=\"Msg%d\">%s the file &quot;%%s&quot; to %s? %s</Text>\r\n    </TForm%d>\r\n", i,
           words[r.Range(11)], words[r.Range(11)], words[r.Range(11)], i);
  out += b;
  return out;
}

std::string ProfileBlock(TRand& r, int i) {
  char b[2048];
  // The first three arguments are the same i, for the id, the name and the description. The kbps
  // in the description and the Bitrate attribute are drawn separately, so they need not agree.
  snprintf(b, sizeof b,
           "  <Profile id=\"%d\">\r\n    <Name>Device %d MP4</Name>\r\n    <Description>H.264 video and AAC audio for device %d, %d kbps</Description>\r\n"
           "    <Video Codec=\"libx264\" Bitrate=\"%d\" Width=\"%d\" Height=\"%d\" FrameRate=\"%d\" />\r\n"
           "    <Audio Codec=\"aac\" Bitrate=\"%d\" SampleRate=\"44100\" Channels=\"2\" />\r\n"
           "    <Extension>mp4</Extension>\r\n    <Options>-profile:v baseline -level 3.0</Options>\r\n  </Profile>\r\n",
           i, i, i, 500 + r.Range(3000), 500 + r.Range(3000), 320 + r.Range(1600), 240 + r.Range(900),
           15 + r.Range(45), 64 + r.Range(256));
  return b;
}

std::string MakeDocument(const char* kind, size_t size) {
  TRand r;
  std::string kindName = kind;
  std::string head, tail;
  if (kindName == "skin") { head = "<Skin Version=\"2\">\r\n"; tail = "</Skin>\r\n"; }
  else if (kindName == "language") { head = "<LanguageResource Name=\"English\">\r\n  <Forms>\r\n"; tail = "  </Forms>\r\n</LanguageResource>\r\n"; }
  else { head = "<Profiles>\r\n"; tail = "</Profiles>\r\n"; }
  std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + head;
  // The size is tested before a block is added, so the result reaches the requested size and
  // passes it by less than one block.
  for (int i = 0; doc.size() + tail.size() < size; ++i) {
    if (kindName == "skin") doc += SkinBlock(r, i);
    else if (kindName == "language") doc += LanguageBlock(r, i);
    else doc += ProfileBlock(r, i);
  }
  return doc + tail;
}

// pugixml may hand over its output in several pieces, so write appends. The caller sets out before
// saving and empties it between runs.
struct TStringWriter : pugi::xml_writer {
  std::string* out;
  void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};

// Best of several runs (each run repeats the work enough to last a while).
template <class F>
double Time(F f, size_t bytes) {
  // The three sizes in main give 200 repetitions for 10240 bytes, 10 for 1048576 and 1 for
  // 20971520, with 5, 5 and 3 rounds.
  int reps = bytes < 100000 ? 200 : bytes < 2000000 ? 10 : 1;
  double best = 1e300;
  int rounds = bytes < 2000000 ? 5 : 3;
  for (int k = 0; k < rounds; ++k) {
    double t0 = NowMs();
    for (int i = 0; i < reps; ++i) f();
    // The minimum is kept because interruptions by other work can only lengthen a round; it is a
    // time per repetition, not per round.
    best = std::min(best, (NowMs() - t0) / reps);
  }
  return best;
}

void Report(const std::string& figure, double ours, double peer) {
  rwbench::Report("xml", figure.c_str(), ours, "pugixml", peer);
}

}  // namespace

int main() {
  struct TSize { const char* name; size_t bytes; };
  const TSize sizes[] = {{"10KB", 10 * 1024}, {"1MB", 1024 * 1024}, {"20MB", 20 * 1024 * 1024}};
  const char* kinds[] = {"skin", "language", "profile"};
  for (const char* kind : kinds) {
    for (const TSize& sz : sizes) {
      std::string doc = MakeDocument(kind, sz.bytes);
      std::string figure = std::string(kind) + "-" + sz.name;

      // Parse: our document from UTF-8 bytes against pugixml's load_buffer (which copies).
      double ours = Time([&] {
        TXMLDocument* d = XMLDocumentFromUTF8(doc);
        d->Free();
      }, doc.size());
      double peer = Time([&] {
        pugi::xml_document p;
        p.load_buffer(doc.data(), doc.size());
      }, doc.size());
      Report("parse-" + figure, ours, peer);

      // Save: indented UTF-8 into memory.
      TXMLDocument* d = XMLDocumentFromUTF8(doc);
      pugi::xml_document p;
      p.load_buffer(doc.data(), doc.size());
      std::string out;
      ours = Time([&] {
        // Clearing usually keeps the string's capacity, so the cost of growing it falls on early
        // runs, which the best-of timing can discard.
        out.clear();
        TTextMemoryIO io(out);
        // 65001 is the Windows code page number for UTF-8.
        d->SaveToStream(io, xfIndented, 65001);
      }, doc.size());
      // Taken now because the pugixml runs clear and refill the same string.
      size_t oursBytes = out.size();
      peer = Time([&] {
        out.clear();
        TStringWriter w;
        w.out = &out;
        p.save(w, "  ", pugi::format_default | pugi::format_write_bom, pugi::encoding_utf8);
      }, doc.size());
      Report("save-" + figure, ours, peer);
      // A save that wrote nothing would look very fast, so an empty result on either side is named
      // next to its ratio.
      if (oursBytes == 0 || out.empty()) printf("xml save-%s: empty output\n", figure.c_str());
      d->Free();
    }
  }
  return 0;
}
