// Every property kind, nested components, a collection, a list, a binary value, references
// forward, backward and to another root, and events.
object XTestForm: TXTestForm
  Caption = 'Test form'
  Tag = 7
  object Widget1: TXWidget
    Caption = 'OK'
    Hint = 'Save'
    Tag = -3
    Int = -70000
    Small = -300
    Byte = 200
    Card = 4000000000
    Shade = shGreen
    Big = 9000000000
    Letter = #8364
    AnsiLetter = 'q'
    Mood = mdGrumpy
    Flag = False
    Moods = [mdHappy, mdSleepy]
    Single = 2.5s
    Double = 0.125
    Ext = 1234.5678
    Money = 12.3456c
    When = 45000.75d
    Text = 'It''s "quoted" <b> & '#10'more'
    Ansi = 'bytes'
    Peer = Widget3
    Other = XOtherForm.Far1
    OnPing = PingHandler
    Font.Face = 'Arial'
    Font.Size = 12
    Font.Style = [mdCalm, mdGrumpy]
    Rows = <
      item
        Width = 10
        Title = 'first'
        Mood = mdHappy
      end
      item [1]
        Width = 20
      end>
    Items.Strings = (
      'a'
      'b'
      ''
      'Grüße €')
    Blob = {
      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
      2021222324252627}
  end
  object Panel1: TXWidget
    Text = 'panel'
    Shade = 77
    object Widget2: TXWidget
      Peer = Widget1
      Text = 'Größe'
      OnPing = PongHandler
      Lines.Strings = (
        'one'
        ''
        'three')
      object Widget3: TXWidget
        Peer = Widget3
        Int = $7FFFFFFF
      end
    end
  end
  inline Frame1: TXWidget
    Text = 'frame'
    object FrameChild: TXWidget
      Peer = FrameChild
      Int = 9
    end
  end
  object Plain1: TXPlain
    Left = 12
    Top = 34
  end
end
