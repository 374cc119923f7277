// A library a test loads while the audit module holds its load.
extern "C" int zv_held_library_answer() { return 42; }
