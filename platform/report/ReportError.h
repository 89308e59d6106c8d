#pragma once
// Errors of the report layer: a printer missing, a file not written. Their
// messages are Portuguese sentences meant for the operator.
#include "platform/sys/Exception.h"

namespace report {

class EReportError : public sys::Exception
{
public:
    using Exception::Exception;
};

} // namespace report
