object StreamTestForm: TStreamTestForm
  Tag = 5
  object Kitchen1: TKitchen
    Int = -70000
    Heat = hot
    AnsiChar = 'q'
    WideChar = #8364
    Flavour = flBitter
    Flag = True
    Single = 2.5s
    Double = 0.125
    Ext = 3.14159265358979323846
    Money = 12.3456c
    When = 45000.75d
    Text = 'It''s'#13#10'fine' +
      ' and more'
    Ansi = 'bytes'
    Wide = 'Grüße €'
    Flavours = [flSour, flSalty]
    Big = 9000000000
    Peer = Kitchen2
    Other = OtherForm.Kitchen9
    OnPing = PingHandler
    Probe = Probe1
    Font.Face = 'Arial'
    Font.Size = 12
    Rows = <
      item
        Width = 10
        Title = 'first'
      end
      item [1]
        Width = 20
      end>
    Items.Strings = (
      'one'
      'two'#9'tabbed')
    Lines = (
      'alpha'
      'beta')
    Blob = {
      00FF10}
    Left = 8
    Top = 16
  end
  object Kitchen2: TKitchen
    Peer = Kitchen1
    Other = nil
    Text = 
      '0123456789012345678901234567890123456789012345678901234567890123456789' +
      '0123456789012345678901234567890123456789012345678901234567890123456789' +
      '0123456789012345678901234567890123456789012345678901234567890123456789' +
      '0123456789012345678901234567890123456789012345678901234567890123456789'
  end
  object Probe1: TProbe
  end
end
