// Notiloje: the gradebook program.
#include "app/appstartup.h"

int main(int argc, char** argv) { return notilo::NotilojeMain(argc, argv); }
