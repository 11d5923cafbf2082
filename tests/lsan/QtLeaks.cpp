// A Qt-only program, none of the project's code, that leaks on purpose, to show what the leak
// suppressions in lsan.supp hide and what they do not:
//   qt_lsan_leaks --own   our code leaks an array from a slot that Qt's event loop calls
//                         (reported: the allocator's caller is this file)
//   qt_lsan_leaks --qt    Qt Core makes a value and nobody destroys it (suppressed: the caller
//                         of the allocator is inside Qt Core)
#include <QCoreApplication>
#include <QMetaType>
#include <QString>
#include <QTimer>
#include <cstring>

namespace {
void* volatile Lost;  // written and cleared, so that nothing points at the leaked block
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool own = argc > 1 && std::strcmp(argv[1], "--own") == 0;
    QTimer::singleShot(0, &app, [own] {
        Lost = own ? static_cast<void*>(new int[10]) : QMetaType::fromType<QString>().create();
        Lost = nullptr;
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
