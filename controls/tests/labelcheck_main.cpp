/*
 * Hands the command line to RunSkinTests and returns its result as the exit code.
 */
#include <gtest/gtest.h>

#include "ColorBlend.h"
#include "GDIPOBJ.h"
#include "GPGraphics.h"
#include "QzSkinEngine.h"
#include "SkinAnimators.h"
#include "WideFileUtils.h"
#include "labelcheck_support.h"

int main(int argc, char** argv) { return RunSkinTests(argc, argv); }
