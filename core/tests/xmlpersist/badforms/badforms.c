// A module that only carries form resources for the export tests.
__declspec(dllexport) int XmlPersistBadForms(void) { return 1; }
