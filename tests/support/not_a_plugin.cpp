// A loadable library without GetFilterTable, for the host's error path.
extern "C" int SomethingElse() { return 42; }
