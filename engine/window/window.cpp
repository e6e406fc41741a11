// Window front end (filled in below).
