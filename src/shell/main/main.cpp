/*
 * Hands the command line to runMarvolan and returns its result as the exit code.
 */
#include "shell/Application.h"

int main(int argc, char** argv) {
    return marvolan::runMarvolan(argc, argv);
}
