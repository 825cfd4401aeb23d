// Times OpenFile plus an 80x60 thumbnail per file (median of 3 rounds), and
// OpenInfo from a cached record. Prints "ours_ms=<median over files>" lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rw_bench.h"
#include "ve_entry.h"

namespace {

using namespace rwbench;

// Probe plus thumbnail of one file; negative when the engine fails.
double ProbeOnce(ITessary* lib, const std::wstring& path, MediaInfoRecord* rec, std::vector<std::uint8_t>* px) {
    const double t0 = NowMs();
    IAVResource* r = nullptr;
    if (FAILED(lib->OpenFile(path.c_str(), &r)) || !r) return -1;
    r->SetThumbnailSize(80, 60);
    BITMAPINFOHEADER* h = nullptr;
    void* bits = nullptr;
    const bool ok = SUCCEEDED(r->GetThumbnail(&h, &bits));
    // Stops the clock before the record is filled, so the copying below is not part of the figure.
    const double t1 = NowMs();
    if (ok && rec) {
        std::memset(rec, 0, sizeof *rec);
        rec->Kind = r->GetKind();
        // wcsncpy writes no terminator for a path of 259 characters or more, so the end of the
        // name rests on the zeroing above.
        std::wcsncpy(reinterpret_cast<wchar_t*>(rec->FileName), path.c_str(), 259);
        r->GetVideoCount(&rec->VideoCount);
        r->GetAudioCount(&rec->AudioCount);
        rec->ThumbHeader = *h;
        // Copied out before the resource is released. The record then points into px, which the
        // caller must keep alive and unchanged while it uses the record.
        px->assign(static_cast<std::uint8_t*>(bits), static_cast<std::uint8_t*>(bits) + h->biSizeImage);
        rec->ThumbBits = px->data();
    }
    r->Release();
    return ok ? t1 - t0 : -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ITessary* lib = nullptr;
    if (FAILED(CreateResourceInstance(&lib)) || !lib) {
        std::printf("error: no resource library\n");
        return 1;
    }
    std::vector<std::wstring> files(argv + 1, argv + argc);
    if (files.empty()) return 1;
    ProbeOnce(lib, files[0], nullptr, nullptr);  // loads the DLLs
    std::vector<double> perFile, perInfo;
    for (const auto& f : files) {
        std::vector<double> runs;
        MediaInfoRecord rec;
        std::vector<std::uint8_t> px;
        // Only the first round fills the record and px; the later ones just add times, so
        // ThumbBits stays valid for OpenInfo below.
        for (int i = 0; i < 3; ++i) runs.push_back(ProbeOnce(lib, f, i == 0 ? &rec : nullptr, &px));
        // One failed round is enough to stop: runs of 12, -1 and 11 have the minimum -1, while
        // their median, 11, would hide the failure.
        if (*std::min_element(runs.begin(), runs.end()) < 0) {
            std::printf("error: %ls failed\n", f.c_str());
            return 1;
        }
        perFile.push_back(Median(runs));
        const double t0 = NowMs();
        IAVResource* r = nullptr;
        if (SUCCEEDED(lib->OpenInfo(&rec, &r)) && r) r->Release();
        perInfo.push_back(NowMs() - t0);
    }
    // A median of the per-file medians; with an even number of files the upper middle one is
    // taken, so 10 and 14 give 14.
    std::printf("ours_ms=%.3f\n", Median(perFile));
    std::printf("openinfo_ms=%.4f\n", Median(perInfo));
    lib->Release();
    return 0;
}
