#pragma once
// The part documents of the program's own report templates, made from a readable
// description (default-report.txt) through the rich-text layer, so that no opaque document
// lies in the repository. The description's form is written at its top.

#include <QString>

class TMlrReportTemplate;

namespace mlr::templates {

// Sets the template's cover, headers and footers to the native streams of the described
// documents (the first-page and even-page flags stay); a part the description leaves out
// becomes an empty document. Raises mlr::Exception naming the line for a description it
// can't read; the template is then unchanged.
void ReadReportParts(const QString& aDescription, TMlrReportTemplate& aTemplate);

} // namespace mlr::templates
