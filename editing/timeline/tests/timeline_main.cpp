#include "TimeLineClips.h"
#include "skin_tests.h"

int main(int argc, char** argv) {
  TSkinTestSetup setup;
  setup.ExtraUnits = {TimeLineCursorsUnit};
  setup.ExtraSkinFiles = {L"MainFrm.xml"};
  return RunSkinTests(argc, argv, setup);
}
