// The desktop executable: everything happens in runRunner (runner.h).
#include "runner/runner.h"

int main(int argc, char **argv) { return cv::runner::runRunner(argc, argv); }
