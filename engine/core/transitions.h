// The transition library: its entries, the pictures of a transition between
// two frames, and the demo pictures A and B.
#pragma once

#include <cstdint>
#include <string>

#include "image.h"

namespace ve {

struct TransitionEntry {
    const char* key;        // written in project texts
    const wchar_t* name;    // English display name
};

int TransitionCount();
const TransitionEntry& TransitionAt(int index);
// Index of a key, -1 when unknown.
int TransitionIndexOf(const std::string& key);

inline constexpr std::int64_t kTransitionDefaultMs = 1000;

// out = transition `index` from a to b at p in [0, 1]; p = 0 gives exactly a,
// p = 1 exactly b. All three images have the same size.
void RenderTransition(int index, const I420Image& a, const I420Image& b, double p, I420Image& out);

// The demo's two pictures at any size.
void DemoPictureA(int w, int h, I420Image& out);
void DemoPictureB(int w, int h, I420Image& out);

// I420 to a 32-bit bottom-up thumbnail of the same size.
void I420ToThumbnail(const I420Image& img, Thumbnail& out);

}  // namespace ve
