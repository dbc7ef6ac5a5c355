#include "lib/run.h"

int main() { return kestrune::lib::run(); }
