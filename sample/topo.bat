: topo start-up script: runs once, before the title block.
: Each line here is a label to the Windows command interpreter
: and does nothing in sh. Put your own commands below it.
