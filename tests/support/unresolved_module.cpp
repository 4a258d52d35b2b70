// A shared object that dlopen refuses though its file is whole: it calls a
// function that nothing defines, which RTLD_NOW must bind at once.
extern "C" void kirjuri_print_nowhere(void);

extern "C" void kirjuri_print_entry(void) { kirjuri_print_nowhere(); }
