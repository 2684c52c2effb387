/* liboq_log: the messages of the camera libraries. Every call may come from any thread. */
#ifndef OQ_LOG_H
#define OQ_LOG_H

#include <oq_types.h>

OQ_BEGIN_DECLARATIONS

enum { oq_log_error = 0, oq_log_info = 1 };

/* Receives one message, without a line end; `message` lasts until the sink returns. Calls of the
 * sink never overlap. It must not call back into this library. */
typedef void (*oq_log_sink)(void* context, int level, const char* message);

/* Formats a message as printf does, cut to 511 characters, and hands it to the sink. Without a sink
 * errors go to standard error and the rest is dropped. */
void oq_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

/* Installs the process's sink for messages of every level; null removes it. Once this returns, the
 * earlier sink is no longer running or called. */
void oq_log_set_sink(oq_log_sink sink, void* context);

OQ_END_DECLARATIONS

#endif
