// Florisong: a music disk. Everything happens in the shell.
#include "app/shell.h"

int main(int argc, char **argv) { return shell_main(argc, argv); }
