/* The editor's completion step after a service: it notes in the log   */
/* which copies were serviced and from where. Its output is the log's. */
levels = value('KVTSYSLEVELS', , 'ENVIRONMENT')
source = value('KVTSRCDIR', , 'ENVIRONMENT')
say 'Editor service completed from' source
do while levels \= ''
    parse var levels file ',' levels
    say '  serviced copy:' file
end
exit 0
