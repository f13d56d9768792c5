/* Answers the ALSA sequencer calls of a program that insists on opening the
   sequencer, on machines that have none (no /dev/snd): loaded with LD_PRELOAD,
   it opens a sequencer with no other clients and no ports, which takes and
   delivers no events. The calls on the structures the program allocates go to
   the real library.
*/
#include <alsa/asoundlib.h>

#include <errno.h>
#include <unistd.h>

/* Only this variable's address is used. Every open returns the same pointer, so there is one
   sequencer and close has nothing to free. */
static int stubSequencer;
/* Port numbers are handed out as 0, 1, 2 and so on in creation order. They are never reused,
   because deleting a port does nothing. */
static int nextPort;
/* The read end is handed out as the poll descriptor. Nothing ever writes to the write end, so the
   read end never becomes readable. A value of -1 means no pipe exists yet. */
static int idlePipe[2] = { -1, -1 };

int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void) name;
    (void) streams;
    (void) mode;
    if (handle == NULL)
        return -EINVAL;
    /* The pipe is made on the first open and reused by every later one. A failure is returned as a
       negative errno, following ALSA's convention. */
    if (idlePipe[0] < 0 && pipe (idlePipe) != 0)
        return -errno;
    *handle = (snd_seq_t*) &stubSequencer;
    return 0;
}

int snd_seq_close (snd_seq_t* handle)
{
    (void) handle;
    return 0;
}

int snd_seq_client_id (snd_seq_t* handle)
{
    (void) handle;
    /* The same id is returned on every call, since only one stub client exists. */
    return 128;
}

int snd_seq_set_client_name (snd_seq_t* seq, const char* name)
{
    (void) seq;
    (void) name;
    return 0;
}

int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    (void) seq;
    (void) name;
    (void) caps;
    (void) type;
    /* The first port gets 0 and the second gets 1, whatever the name or capabilities. */
    return nextPort++;
}

int snd_seq_delete_simple_port (snd_seq_t* seq, int port)
{
    (void) seq;
    (void) port;
    return 0;
}

int snd_seq_alloc_queue (snd_seq_t* handle)
{
    (void) handle;
    return 0;
}

int snd_seq_free_queue (snd_seq_t* handle, int q)
{
    (void) handle;
    (void) q;
    return 0;
}

/* Queue start, stop and tempo changes succeed but have no effect, since no events are ever
   scheduled. */
int snd_seq_control_queue (snd_seq_t* seq, int q, int type, int value, snd_seq_event_t* ev)
{
    (void) seq;
    (void) q;
    (void) type;
    (void) value;
    (void) ev;
    return 0;
}

int snd_seq_drain_output (snd_seq_t* handle)
{
    (void) handle;
    return 0;
}

int snd_seq_drop_input (snd_seq_t* handle)
{
    (void) handle;
    return 0;
}

int snd_seq_drop_output (snd_seq_t* handle)
{
    (void) handle;
    return 0;
}

int snd_seq_event_input (snd_seq_t* handle, snd_seq_event_t** ev)
{
    (void) handle;
    if (ev != NULL)
        *ev = NULL;
    /* This answers like a non-blocking read with nothing pending. Setting *ev to null leaves the
       caller no stale event to free. */
    return -EAGAIN;
}

int snd_seq_event_input_pending (snd_seq_t* seq, int fetch_sequencer)
{
    (void) seq;
    (void) fetch_sequencer;
    return 0;
}

int snd_seq_event_output (snd_seq_t* handle, snd_seq_event_t* ev)
{
    (void) handle;
    (void) ev;
    /* Outgoing events are accepted and thrown away. */
    return 0;
}

int snd_seq_event_output_direct (snd_seq_t* handle, snd_seq_event_t* ev)
{
    (void) handle;
    (void) ev;
    return 0;
}

int snd_seq_free_event (snd_seq_event_t* ev)
{
    (void) ev;
    return 0;
}

int snd_seq_get_any_client_info (snd_seq_t* handle, int client, snd_seq_client_info_t* info)
{
    (void) handle;
    (void) client;
    (void) info;
    /* No client or port exists for any number, matching the empty enumeration below. */
    return -ENOENT;
}

int snd_seq_get_any_port_info (snd_seq_t* handle, int client, int port, snd_seq_port_info_t* info)
{
    (void) handle;
    (void) client;
    (void) port;
    (void) info;
    return -ENOENT;
}

int snd_seq_get_port_info (snd_seq_t* handle, int port, snd_seq_port_info_t* info)
{
    (void) handle;
    (void) port;
    (void) info;
    /* Reports success and leaves the caller's info as it was. */
    return 0;
}

int snd_seq_set_port_info (snd_seq_t* handle, int port, snd_seq_port_info_t* info)
{
    (void) handle;
    (void) port;
    (void) info;
    return 0;
}

int snd_seq_get_queue_status (snd_seq_t* handle, int q, snd_seq_queue_status_t* status)
{
    (void) handle;
    (void) q;
    (void) status;
    return 0;
}

int snd_seq_get_queue_tempo (snd_seq_t* handle, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) handle;
    (void) q;
    (void) tempo;
    return 0;
}

int snd_seq_set_queue_tempo (snd_seq_t* handle, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) handle;
    (void) q;
    (void) tempo;
    return 0;
}

int snd_seq_set_queue_timer (snd_seq_t* handle, int q, snd_seq_queue_timer_t* timer)
{
    (void) handle;
    (void) q;
    (void) timer;
    return 0;
}

/* One descriptor that never becomes readable, so a thread waiting for input sleeps. */
int snd_seq_poll_descriptors_count (snd_seq_t* handle, short events)
{
    (void) handle;
    (void) events;
    return 1;
}

int snd_seq_poll_descriptors (snd_seq_t* handle, struct pollfd* pfds, unsigned int space, short events)
{
    (void) handle;
    /* If there is no room, nothing is filled and 0 is returned. */
    if (pfds == NULL || space < 1)
        return 0;
    pfds[0].fd = idlePipe[0];
    pfds[0].events = events;
    /* revents is cleared so the entry starts with no events reported. */
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_query_next_client (snd_seq_t* handle, snd_seq_client_info_t* info)
{
    (void) handle;
    (void) info;
    /* Enumeration ends at once, because no other clients exist. */
    return -ENOENT;
}

int snd_seq_query_next_port (snd_seq_t* handle, snd_seq_port_info_t* info)
{
    (void) handle;
    (void) info;
    return -ENOENT;
}

int snd_seq_query_port_subscribers (snd_seq_t* seq, snd_seq_query_subscribe_t* subs)
{
    (void) seq;
    (void) subs;
    /* A port never has subscribers. */
    return -ENOENT;
}

int snd_seq_remove_events (snd_seq_t* handle, snd_seq_remove_events_t* info)
{
    (void) handle;
    (void) info;
    return 0;
}

/* Connecting succeeds but links nothing, so no events ever arrive through it. */
int snd_seq_subscribe_port (snd_seq_t* handle, snd_seq_port_subscribe_t* sub)
{
    (void) handle;
    (void) sub;
    return 0;
}

int snd_seq_unsubscribe_port (snd_seq_t* handle, snd_seq_port_subscribe_t* sub)
{
    (void) handle;
    (void) sub;
    return 0;
}
