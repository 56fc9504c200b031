#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::fputs("quorvex-cli: not available yet\n", stderr);
    return 2;
}
