#include "app/run.h"

int main() { return kestrune::app::run(); }
