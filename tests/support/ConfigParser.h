#pragma once
// An INI file as Python's configparser reads it: one "section|key=value,key=value" line
// per section, in the file's order, key names as written.
#include "tests/support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace mlrtest {

inline QStringList ConfigParserSections(const QString& aFile)
{
    const auto r = RunProgram("python3", {"-c",
                                          "import configparser, sys\n"
                                          "c = configparser.ConfigParser(interpolation=None)\n"
                                          "c.optionxform = str\n"
                                          "c.read(sys.argv[1], encoding='utf-8')\n"
                                          "for s in c.sections():\n"
                                          "    print(s + '|' + ','.join(k + '=' + v for k, v in c[s].items()))\n",
                                          aFile});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
}

} // namespace mlrtest
