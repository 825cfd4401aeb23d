/*
 * Runs the timeline suites in the skin test harness, freeing their shared form before teardown.
 */
#include "TimeLineClips.h"
#include "rw_skin_test.h"
#include "timeline_support.h"

int main(int argc, char** argv) {
  TSkinTestSetup setup;
  setup.ExtraUnits = {TimeLineCursorsUnit};
  setup.ExtraSkinFiles = {L"MainFrm.xml"};
  setup.BeforeTearDown = FreeSharedForm;
  return RunSkinTests(argc, argv, setup);
}
