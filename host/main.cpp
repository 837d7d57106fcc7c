/*
 * Passes control to hostMain and returns its result as exit code.
 */
#include "host/host.hpp"

int main() { return velmora::host::hostMain(); }
