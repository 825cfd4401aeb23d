// Checks that run in every test executable that links the toolkit (toolkit_test_checks.cpp
// is compiled into each of them):
// - at the end, every toolkit object made while the tests ran is gone (a live-instance
//   count in place of an address sanitizer);
// - a test fails when, while it ran, a guarded callback swallowed an exception into the
//   default guard handler (install a handler with SetGuardHandler to see them instead).
#pragma once

// A test that means the default handler to report: after checking DefaultGuardReports(),
// this makes the reports so far expected.
void AcknowledgeGuardReports();
