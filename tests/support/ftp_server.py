"""A loopback FTP server for the client's transfer tests (pyftpdlib).

usage: ftp_server.py [--login-folder=FOLDER] ROOT USER PASSWORD PORTFILE [CERTFILE KEYFILE]
With a certificate the server speaks explicit TLS and refuses logins without it; the listening port is written
to PORTFILE once the server accepts connections. With a login folder (a path under ROOT) a session starts there,
as on a server whose account home is not its root.
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.servers import FTPServer


def main():
    login_folder = None
    if len(sys.argv) > 1 and sys.argv[1].startswith("--login-folder="):
        login_folder = "/" + sys.argv.pop(1).split("=", 1)[1].strip("/")
    root, user, password, port_file = sys.argv[1:5]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmw")
    if len(sys.argv) > 6:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class EarlyHandshakeDTPHandler(TLS_DTPHandler):
            # libcurl opens the TLS session of a passive data connection before it sends STOR or RETR, while
            # pyftpdlib takes early readable data as a hang-up: let the handshake run, then wait for the command.
            def readable(self):
                if self._ssl_accepting:
                    return True
                if self._ssl_established and not self.receive and not self._initialized:
                    return False
                return super().readable()

            # Data that came with the last handshake flight waits in OpenSSL's buffer, where the event loop
            # cannot see it: read it as soon as the transfer starts.
            def enable_receiving(self, type, cmd):
                super().enable_receiving(type, cmd)
                self._drain()

            def handle_ssl_established(self):
                super().handle_ssl_established()
                self._drain()

            def _drain(self):
                if self.receive and self._ssl_established and self.socket.pending():
                    self.handle_read()

        handler = TLS_FTPHandler
        handler.dtp_handler = EarlyHandshakeDTPHandler
        from OpenSSL import SSL
        context = SSL.Context(SSL.TLS_SERVER_METHOD)
        # pyOpenSSL's TLS 1.3 loses the data of transfers that libcurl makes; TLS 1.2 keeps them whole.
        context.set_max_proto_version(SSL.TLS1_2_VERSION)
        context.use_certificate_chain_file(sys.argv[5])
        context.use_privatekey_file(sys.argv[6])
        # The data connections resume the session of the control connection.
        context.set_session_id(b"tessalune-tests")
        handler.ssl_context = context
        handler.tls_control_required = True
        handler.tls_data_required = True
    else:
        from pyftpdlib.handlers import FTPHandler
        handler = FTPHandler
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.1
    handler.passive_ports = None
    if login_folder:
        base = handler

        class LoginFolderHandler(base):
            def on_login(self, username):
                super().on_login(username)
                self.fs.cwd = login_folder

        handler = LoginFolderHandler
    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
