// crypto-harness: reads one JSON request on standard input and writes one
// JSON answer on standard output; exit code 0, or 1 with {"error": message}.

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <unistd.h>

#include "harness_ops.h"

int main(int argc, char **argv) {
    // The log writes to standard output; keep that for the answer alone and
    // send every log line to standard error.
    const int answerFd = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    QCoreApplication app(argc, argv);

    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    const QByteArray request = input.readAll();

    cv::Json answer;
    int exitCode = 0;
    try {
        answer = cv::harness::run(cv::parseJson(request));
    } catch (const std::exception &error) {
        answer = cv::Json::object();
        answer["error"] = std::string(error.what());
        exitCode = 1;
    }
    QFile output;
    output.open(answerFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    output.write(cv::dumpJson(answer));
    output.write("\n");
    output.close();
    return exitCode;
}
