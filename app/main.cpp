/*
 * Passes the command line to fistwave::Main and exits with its result.
 */
#include "app/Application.h"

int main(int argc, char** argv) { return fistwave::Main(argc, argv); }
