// Program entry: hands over to the application unit.
#include "app/Kestrane.h"

int main(int argc, char** argv) { return kestrane::Kestrane(argc, argv); }
